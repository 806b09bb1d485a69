#pragma once

#include "appearance/clipboard_motion_curve.h"

#include <QPixmap>
#include <QWidget>

namespace kelmar {

class ClipboardAnimation;

// Fades a widget from how it looked to how it looks now. Called just before a change
// that redraws the widget (a pane given another record), begin() lays a picture of the
// widget as it is over it and fades that picture away along the curve while the widget
// shows its new state underneath. The picture takes no clicks. It goes when it has
// faded, or at once when the widget is hidden or resized; the fade stays, hidden and
// without a picture, for the next change. With reduced motion, or while the widget is
// not shown, nothing is taken and nothing runs.
class ClipboardCrossfade final : public QWidget {
    Q_OBJECT

public:
    static ClipboardCrossfade* begin(QWidget* target, const ClipboardMotionCurve& curve, bool reduceMotion);
    // The fade running over the widget, if any.
    static ClipboardCrossfade* over(const QWidget* target);

    // The opacity of the old picture now (1 at the start, 0 when it has faded).
    double opacity() const { return opacity_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    explicit ClipboardCrossfade(QWidget* target);
    void end();

    QPixmap picture_;
    double opacity_ = 1.0;
    ClipboardAnimation* fade_ = nullptr;
};

} // namespace kelmar
