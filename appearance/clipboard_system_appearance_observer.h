#pragma once

#include "platform/color_scheme.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace kelmar {

class DesktopAppearance;

// Follows the desktop's light or dark setting while the theme mode is "Native System":
// repaints the windows registered with it in the native background colour, keeps the
// resolved scheme for the appearance modifier and posts
// KelmarClipboardSystemAppearanceChanged after each repaint.
class ClipboardSystemAppearanceObserver final : public QObject {
    Q_OBJECT

public:
    // The process-wide observer of the desktop's appearance, created on first use.
    static ClipboardSystemAppearanceObserver& shared();

    explicit ClipboardSystemAppearanceObserver(DesktopAppearance& desktop, QObject* parent = nullptr);

    // Registers a window to repaint. Windows stay registered until they are destroyed.
    void addWindow(QWidget* window);
    // The registered windows that still exist.
    QList<QWidget*> windows() const;

    // Starts watching the desktop once (later calls do nothing); the first report, and
    // each change, lead to a refresh from the event loop, never from inside the call.
    void start();
    bool isStarted() const { return started_; }

    // Repaints for the desktop's scheme when the theme mode is "Native System";
    // otherwise does nothing.
    void refreshIfUsingSystemAppearance();

    // The scheme of the last refresh; light until the first one.
    ColorScheme resolvedScheme() const { return resolvedScheme_; }

private:
    void scheduleRefresh();

    DesktopAppearance& desktop_;
    QList<QPointer<QWidget>> windows_;
    bool started_ = false;
    bool isRefreshing_ = false;
    ColorScheme resolvedScheme_ = ColorScheme::light;
};

} // namespace kelmar
