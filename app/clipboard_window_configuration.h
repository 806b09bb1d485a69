#pragma once

#include "platform/settings_registry.h"
#include "platform/color_scheme.h"

#include <QPalette>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

namespace kelmar {

// An invisible widget inside a main window's content that configures the window hosting
// it: its background (the native colour, or none under a curated theme so the themed
// content shows), its first size on its screen, and whether it may go full screen. It
// configures the window when it is placed in one (and when that window is first shown)
// and whenever one of its three inputs changes.
class ClipboardWindowConfiguration final : public QWidget {
    Q_OBJECT

public:
    explicit ClipboardWindowConfiguration(QWidget* parent = nullptr);

    // The visible frame used when the window has no screen and there is no main screen.
    static constexpr QRect fallbackFrame{0, 0, 1512, 930};
    // The first content size inside a screen's visible frame: 80 points of margin, at
    // most 1190 × 750.
    static QSize firstContentSize(const QRect& visibleFrame);

    bool allowFullScreen() const { return allowFullScreen_; }
    const QString& themeMode() const { return themeMode_; }
    ColorScheme systemScheme() const { return systemScheme_; }

    // Copies the three inputs and configures the hosting window.
    void update(bool allowFullScreen, const QString& themeMode, ColorScheme systemScheme);

    // Configures the hosting window now; nothing without one.
    void configure();

    // The window whose first size has been set.
    QWidget* configuredWindow() const { return configuredWindow_; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWindow();
    void applyBackground(QWidget* window);
    void takeContentColors(QPalette& palette) const;
    void applyFirstSize(QWidget* window);
    void applyFullScreen(QWidget* window);

    bool allowFullScreen_ = false;
    QString themeMode_ = QString::fromLatin1(Settings::themeMode.fallback);
    ColorScheme systemScheme_ = ColorScheme::light;
    QPointer<QWidget> configuredWindow_;
    QPointer<QWidget> watchedWindow_;
};

} // namespace kelmar
