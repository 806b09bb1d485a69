#include "app/clipboard_pointer_dismissal_monitor.h"

#include "app/clipboard_app_delegate.h"
#include "history-views/clipboard_edit_copy_dialog.h"
#include "app/clipboard_history_panel.h"
#include "app/clipboard_status_item.h"

#include <QCursor>
#include <QTimer>

namespace kelmar {

ClipboardPointerDismissalMonitor::ClipboardPointerDismissalMonitor(ClipboardAppDelegate* delegate)
    : QObject(delegate), delegate_(delegate), timer_(new QTimer(this))
{
    clock_.start();
    timer_->setInterval(ClipboardPointerDismissal::pollIntervalMilliseconds);
    connect(timer_, &QTimer::timeout, this, &ClipboardPointerDismissalMonitor::poll);
    QTimer::singleShot(ClipboardPointerDismissal::initialDelayMilliseconds, this, [this] {
        timer_->start();
        poll();
    });
}

void ClipboardPointerDismissalMonitor::poll()
{
    ClipboardAppDelegate* delegate = delegate_;
    if (!delegate || !delegate->popover() || !delegate->popover()->panel()->isVisible()) {
        timer_->stop();
        deleteLater();
        return;
    }
    if (pollCount_ % ClipboardPointerDismissal::backdropRefreshEvery == 0)
        delegate->updateDetailBackdrop();
    ++pollCount_;

    ClipboardPointerDismissal::Observation observation;
    observation.now = static_cast<double>(clock_.nsecsElapsed()) / 1e9;
    observation.pointer = QCursor::pos();
    for (const QRect& frame : delegate->visibleClipboardPanelFrames())
        observation.panelFrames.push_back(QRectF(frame));
    if (ClipboardStatusItem* item = delegate->statusItem())
        if (const auto button = item->buttonFrame())
            observation.buttonFrame = QRectF(*button);
    observation.holdOpen = ClipboardEditCopyDialog::anyOpen();

    if (ClipboardPointerDismissal::shouldClose(tracker_, observation)) {
        timer_->stop();
        delegate->closeLinkedPanels();
    }
}

} // namespace kelmar

#include "moc_clipboard_pointer_dismissal_monitor.cpp"
