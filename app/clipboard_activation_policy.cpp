/*
 * Keeps the taskbar policy in a file-local variable that starts as regular. set() stores it and
 * reapplies it to each existing main window, and applyTo() turns it into the skip-taskbar hint.
 */
#include "app/clipboard_activation_policy.h"

#include "app/clipboard_detail_panel.h"
#include "app/clipboard_main_window.h"
#include "platform/desktop_windows.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

namespace kelmar::ClipboardActivationPolicy {
namespace {

Policy recorded = Policy::regular;

} // namespace

Policy current() { return recorded; }

void set(Policy policy)
{
    // Stored before the loop, because applyTo() reads the recorded value, not its argument.
    recorded = policy;
    for (ClipboardMainWindow* window : ClipboardMainWindow::all())
        applyTo(window);
}

void applyTo(QWidget* mainWindow)
{
    DesktopWindows::setSkipTaskbar(mainWindow, recorded == Policy::accessory);
}

void hideApplication()
{
    // The application's own windows and dialogs; the tray icon's window stays.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible()
            && (qobject_cast<ClipboardMainWindow*>(window) || qobject_cast<ClipboardDetailPanel*>(window)
                || qobject_cast<QDialog*>(window)))
            window->hide();
}

} // namespace kelmar::ClipboardActivationPolicy
