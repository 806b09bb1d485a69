#pragma once

#include "appearance/clipboard_appearance_resolver.h"
#include "appearance/clipboard_state_colors.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class QPainter;
class QPalette;
class QVariantAnimation;

namespace kelmar {

class ClipboardAppearanceEnvironment;

// Dresses one top-level surface (a window or a menu-bar panel) in the stored theme:
// sets its palette (background, text, accent), paints its backdrop (native material,
// curated backdrop with ambient glow, solid or clear panel background), forces or
// releases the window's colour scheme, and publishes the surface, card, border and
// sheen colours in an environment the widgets inside find with
// ClipboardAppearanceEnvironment::find(). It re-reads everything whenever a theme
// setting, the desktop's appearance or its reduce-motion setting changes.
class ClipboardAppearanceModifier final : public QObject {
    Q_OBJECT

public:
    struct Options {
        bool menu = false;                            // true for the menu-bar panels
        int systemAppearanceRevision = 0;             // bumped by the main window on each system change
        std::optional<QString> panelMode;             // the panel's backdrop mode; none for windows
        QString panelHex = QStringLiteral("202124");  // the panel's solid colour
        double cornerRadius = 0;                      // > 0: the backdrop is a rounded rectangle (in-window sheets)
    };

    // How much of its text colour a disabled control keeps.
    static constexpr double disabledTextOpacity = disabledControlOpacity;

    // Attaches to the surface (the modifier is its child and lives as long as it).
    ClipboardAppearanceModifier(QWidget* surface, Options options);
    explicit ClipboardAppearanceModifier(QWidget* surface);

    // The palette of the desktop's own look in a scheme: what a surface shows where no
    // theme colours it, and what a popup that opens from no window takes.
    static QPalette desktopPalette(ColorScheme scheme);

    // The modifier attached to exactly this widget, if any.
    static ClipboardAppearanceModifier* of(const QWidget* surface);

    const Options& options() const { return options_; }
    void setSystemAppearanceRevision(int revision);
    void setPanelMode(const std::optional<QString>& panelMode);
    void setPanelHex(const QString& panelHex);

    const ClipboardAppearanceInputs& inputs() const { return inputs_; }
    const ClipboardResolvedAppearance& appearance() const { return appearance_; }
    ClipboardAppearanceEnvironment* environment() const { return environment_; }
    // The scheme the surface's content is painted in.
    ColorScheme contentScheme() const;
    bool isAnimating() const;

    // Reads the settings again and applies what changed.
    void evaluate();

Q_SIGNALS:
    // The look was applied anew, or the stored theme settings changed without changing it.
    void appearanceChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void evaluateOnce();
    ClipboardAppearanceInputs readInputs() const;
    void apply(bool force);
    void applyWindowScheme(bool force);
    ColorScheme schemeOf(const ClipboardResolvedAppearance& appearance) const;
    QPalette paletteFor(const ClipboardResolvedAppearance& appearance) const;
    QColor backdropColor(const QPalette& palette) const;
    void paintBackdrop(QPainter& painter, const ClipboardResolvedAppearance& appearance,
                       const ClipboardAppearanceInputs& inputs) const;

    QPointer<QWidget> surface_;
    Options options_;
    ClipboardAppearanceInputs inputs_;
    ClipboardResolvedAppearance appearance_;
    ClipboardAppearanceEnvironment* environment_ = nullptr;
    bool windowSchemeApplied_ = false;
    std::optional<ColorScheme> appliedWindowScheme_;
    bool evaluating_ = false;
    bool evaluateAgain_ = false;

    // A theme change fades from the previous backdrop to the new one.
    QVariantAnimation* transition_ = nullptr;
    std::optional<ClipboardResolvedAppearance> fadingFrom_;
    ClipboardAppearanceInputs fadingFromInputs_;
    double fadeProgress_ = 1;
};

} // namespace kelmar
