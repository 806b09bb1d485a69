/*
 * Restores, raises and activates every visible top-level window whose title exactly matches the
 * history window's title. Hidden windows and windows with any other title are left as they are.
 */
#include "drive/clipboard_history_windows.h"

#include <QApplication>
#include <QWidget>

namespace kelmar {

void bringHistoryWindowsForward()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (!window->isVisible() || window->windowTitle() != QLatin1String("Kelmar Clipboard History"))
            continue;
        if (window->isMinimized())
            window->showNormal();
        window->raise();
        window->activateWindow();
    }
}

} // namespace kelmar
