#pragma once

#include "app/clipboard_pointer_dismissal.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

class QTimer;

namespace kelmar {

class ClipboardAppDelegate;

// Closes the tray panel once the pointer has stayed away from it long enough. Waits
// 0.7 s after the panel opened, then polls the pointer 20 times a second while the panel
// is visible; refreshes the panels' backdrops on the first poll and every fifth one.
// Ends by itself when the panel is gone; deleting it cancels it.
class ClipboardPointerDismissalMonitor final : public QObject {
    Q_OBJECT

public:
    explicit ClipboardPointerDismissalMonitor(ClipboardAppDelegate* delegate);

private:
    void poll();

    QPointer<ClipboardAppDelegate> delegate_;
    QTimer* timer_;
    QElapsedTimer clock_;
    ClipboardPointerDismissal::Tracker tracker_;
    int pollCount_ = 0;
};

} // namespace kelmar
