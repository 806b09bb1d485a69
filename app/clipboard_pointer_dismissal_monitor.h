#pragma once

#include "app/clipboard_pointer_dismissal.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

class QTimer;
class QWidget;

namespace kelmar {

class ClipboardAppDelegate;
class PointerMotionWatch;

// Closes the tray panel once the pointer has stayed away from it long enough. Waits
// 0.7 s after the panel opened, then looks at the pointer 20 times a second, but only
// while a look can find something new: while the pointer moves (its raw motion, watched
// without a grab), while it is outside and its dwell runs, and once after a panel or a
// window of the program came, went or took the focus. A pointer resting on the panel,
// or near the tray icon, costs nothing. Where the pointer's motion cannot be watched
// (no X11), it looks 20 times a second for as long as the panel is open. The panels'
// backdrops are refreshed on the first look and every fifth one, and whenever the
// window manager's stacking of windows changes.
// Ends by itself when the panel is gone; deleting it cancels it.
class ClipboardPointerDismissalMonitor final : public QObject {
    Q_OBJECT

public:
    explicit ClipboardPointerDismissalMonitor(ClipboardAppDelegate* delegate);
    ~ClipboardPointerDismissalMonitor() override;

    // Something that bears on the rule changed (the detail panel came or went): looks
    // again within a poll interval.
    void lookSoon();
    // Counts a panel shown beside the tray panel (the detail panel): the pointer leaving
    // it is looked at as leaving the tray panel is, also where it moves without raw
    // motion. Looks again soon.
    void followPanel(QWidget* panel);
    // Whether it waits for the pointer to move, with no timer running.
    bool isResting() const;
    // Whether it follows the pointer's motion (else it polls all the time).
    bool watchesMotion() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void poll();

    QPointer<ClipboardAppDelegate> delegate_;
    QTimer* timer_;
    PointerMotionWatch* motion_;
    QElapsedTimer clock_;
    ClipboardPointerDismissal::Tracker tracker_;
    int pollCount_ = 0;
    bool started_ = false;
};

} // namespace kelmar
