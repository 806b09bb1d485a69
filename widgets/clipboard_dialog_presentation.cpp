/*
 * Prepares a dialog to open above its parent's window and with the keyboard. A helper object,
 * owned by the dialog, watches its native window for the first exposure. There it raises and
 * activates the dialog, then removes and deletes itself.
 */
#include "widgets/clipboard_dialog_presentation.h"

#include "platform/desktop_windows.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace kelmar::ClipboardDialogPresentation {
namespace {

// Gives the dialog the keyboard at its first exposure: only a window the window manager
// has taken in can be asked for.
class KeyboardOnceShown final : public QObject {
public:
    explicit KeyboardOnceShown(QWidget* dialog) : QObject(dialog), dialog_(dialog)
    {
        dialog->windowHandle()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Always returns false, so Qt still handles the expose event itself.
        if (event->type() != QEvent::Expose || !dialog_ || !dialog_->windowHandle()->isExposed())
            return false;
        watched->removeEventFilter(this);
        dialog_->raise();
        dialog_->activateWindow();
        (void)DesktopWindows::activate(DesktopWindows::windowId(dialog_));
        // Deleted later because this runs inside its own filter; a dialog never exposed takes the
        // helper with it as its parent.
        deleteLater();
        return false;
    }

private:
    QPointer<QWidget> dialog_;
};

} // namespace

void aboveItsWindowWithTheKeyboard(QWidget* dialog)
{
    if (!dialog)
        return;
    const QWidget* owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    if (owner && owner->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Creates the native window, so that windowHandle() is non-null when the helper installs its
    // filter.
    dialog->winId();
    new KeyboardOnceShown(dialog);
}

} // namespace kelmar::ClipboardDialogPresentation
