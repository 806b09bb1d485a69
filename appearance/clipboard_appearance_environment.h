#pragma once

#include "platform/color_scheme.h"

#include <QColor>
#include <QList>
#include <QObject>

#include <optional>

class QWidget;

namespace kelmar {

// The colours an appearance modifier publishes to the widgets of its window or panel.
// A widget finds the environment of the nearest themed ancestor with find(); outside
// any themed surface the static readers give the desktop's values: no surface, card or
// border colour and the desktop's accent as sheen.
class ClipboardAppearanceEnvironment final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QColor surfaceColor READ surfaceColorOrInvalid NOTIFY changed)
    Q_PROPERTY(QColor cardColor READ cardColorOrInvalid NOTIFY changed)
    Q_PROPERTY(QColor borderColor READ borderColorOrInvalid NOTIFY changed)
    Q_PROPERTY(QColor sheen READ sheen NOTIFY changed)
    Q_PROPERTY(QColor accentColor READ accentColor NOTIFY changed)
    Q_PROPERTY(QColor tint READ tint NOTIFY changed)
    Q_PROPERTY(QColor foreground READ foreground NOTIFY changed)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY changed)

public:
    struct Values {
        std::optional<QColor> surfaceColor;
        std::optional<QColor> cardColor;
        std::optional<QColor> borderColor;
        QColor sheen;
        QColor accentColor;
        QColor tint;
        QColor foreground;
        // The opaque colour most of the surface shows behind its content, and the one it
        // shows where its glow is strongest (for looks with a glow).
        QColor backdrop;
        std::optional<QColor> glowingBackdrop;
        ColorScheme colorScheme = ColorScheme::light;
        bool reduceMotion = false;
        bool operator==(const Values&) const = default;

        // The opaque colours texts lie on: the backdrop (plain and glowing), the surface
        // colour and the card colour laid over the backdrop, where the theme has them.
        QList<QColor> textBackgrounds() const;
    };

    // Attached to the surface's top-level widget (its owner).
    explicit ClipboardAppearanceEnvironment(QWidget* surface);

    // The environment of the widget's nearest ancestor (or itself) that carries one.
    static ClipboardAppearanceEnvironment* find(const QWidget* widget);
    // The values seen by a widget: its environment's, or the desktop's outside any.
    static Values valuesFor(const QWidget* widget);
    // The desktop's values, used outside any themed surface.
    static Values desktopValues();

    const Values& values() const { return values_; }
    void setValues(const Values& values);

    std::optional<QColor> surfaceColor() const { return values_.surfaceColor; }
    std::optional<QColor> cardColor() const { return values_.cardColor; }
    std::optional<QColor> borderColor() const { return values_.borderColor; }
    QColor sheen() const { return values_.sheen; }
    QColor accentColor() const { return values_.accentColor; }
    QColor tint() const { return values_.tint; }
    QColor foreground() const { return values_.foreground; }
    QColor backdrop() const { return values_.backdrop; }
    ColorScheme colorScheme() const { return values_.colorScheme; }
    bool reduceMotion() const { return values_.reduceMotion; }

Q_SIGNALS:
    void changed();

private:
    QColor surfaceColorOrInvalid() const { return values_.surfaceColor.value_or(QColor()); }
    QColor cardColorOrInvalid() const { return values_.cardColor.value_or(QColor()); }
    QColor borderColorOrInvalid() const { return values_.borderColor.value_or(QColor()); }

    Values values_;
};

} // namespace kelmar
