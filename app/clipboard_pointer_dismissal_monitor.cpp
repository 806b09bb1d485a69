#include "app/clipboard_pointer_dismissal_monitor.h"

#include "app/clipboard_app_delegate.h"
#include "app/clipboard_history_panel.h"
#include "app/clipboard_status_item.h"
#include "platform/desktop_stacking_watch.h"
#include "platform/pointer_motion_watch.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

namespace kelmar {

ClipboardPointerDismissalMonitor::ClipboardPointerDismissalMonitor(ClipboardAppDelegate* delegate)
    : QObject(delegate), delegate_(delegate), timer_(new QTimer(this)), motion_(new PointerMotionWatch(this))
{
    clock_.start();
    timer_->setInterval(ClipboardPointerDismissal::pollIntervalMilliseconds);
    connect(timer_, &QTimer::timeout, this, &ClipboardPointerDismissalMonitor::poll);
    connect(motion_, &PointerMotionWatch::moved, this, &ClipboardPointerDismissalMonitor::lookSoon);
    // A dialog of the panel closing (it held the panel open), a window taking the focus.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &ClipboardPointerDismissalMonitor::lookSoon);
    // A window coming, going or restacked under a panel that shows the desktop through.
    if (motion_->isWatching()) {
        auto* stacking = new DesktopStackingWatch(this);
        connect(stacking, &DesktopStackingWatch::changed, this, [this] {
            if (started_ && delegate_)
                delegate_->updateDetailBackdrop();
        });
    }
    // A pointer warped by a program moves without raw motion; it still enters and leaves
    // each panel.
    if (delegate->popover())
        followPanel(delegate->popover()->panel());
    QTimer::singleShot(ClipboardPointerDismissal::initialDelayMilliseconds, this, [this] {
        started_ = true;
        timer_->start();
        poll();
    });
}

ClipboardPointerDismissalMonitor::~ClipboardPointerDismissalMonitor() = default;

bool ClipboardPointerDismissalMonitor::watchesMotion() const
{
    return motion_->isWatching();
}

bool ClipboardPointerDismissalMonitor::isResting() const
{
    return started_ && !timer_->isActive();
}

void ClipboardPointerDismissalMonitor::lookSoon()
{
    if (started_ && !timer_->isActive())
        timer_->start();
}

void ClipboardPointerDismissalMonitor::followPanel(QWidget* panel)
{
    if (!panel)
        return;
    // Once for each panel, however often it is shown again.
    panel->removeEventFilter(this);
    panel->installEventFilter(this);
    lookSoon();
}

bool ClipboardPointerDismissalMonitor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave)
        lookSoon();
    return QObject::eventFilter(watched, event);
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
    observation.holdOpen = delegate->panelsDialogIsOpen();

    if (ClipboardPointerDismissal::shouldClose(tracker_, observation)) {
        timer_->stop();
        delegate->closeLinkedPanels();
        return;
    }
    // Inside (or held open) nothing changes until the pointer moves or a window comes or
    // goes; outside the dwell runs on.
    if (motion_->isWatching() && !tracker_.firstOutside)
        timer_->stop();
}

} // namespace kelmar

#include "moc_clipboard_pointer_dismissal_monitor.cpp"
