#pragma once

#include "appearance/clipboard_motion_curve.h"

#include <QGraphicsEffect>
#include <QPointF>
#include <QPointer>

#include <functional>

class QWidget;

namespace kelmar {

class ClipboardAnimation;

// How a widget looks while it comes in or goes away: painted at an opacity, scaled about
// its centre and moved, in proportion to its presence (0: the absent look, 1: as it is;
// a spring may pass 1 a little). A modal card grows from 98 % as it fades in; a row of
// cards slides in from the side.
//
// enter() and leave() run the presence along a curve and take the effect off the widget
// when it ends (the widget then paints directly again). With reduced motion, for a widget
// not shown, or for one that carries another effect, nothing runs: the widget is there at
// once, or gone at once. Hiding the widget ends a move at its end.
class ClipboardPresenceEffect final : public QGraphicsEffect {
    Q_OBJECT

public:
    struct Absent {
        double opacity = 0;
        double scale = 1;
        QPointF offset;
    };

    // Brings the widget in from `absent`. Returns the effect while it runs, else nullptr.
    static ClipboardPresenceEffect* enter(QWidget* widget, const Absent& absent, const ClipboardMotionCurve& curve,
                                          bool reduceMotion);
    // Takes the widget out to `absent`; `gone` runs once it is there (on the next turn of
    // the event loop, so it may delete the widget), or at once when nothing moves.
    static ClipboardPresenceEffect* leave(QWidget* widget, const Absent& absent, const ClipboardMotionCurve& curve,
                                          bool reduceMotion, std::function<void()> gone);
    // The presence effect on a widget, if any.
    static ClipboardPresenceEffect* on(const QWidget* widget);

    // A still effect for a caller that drives the presence itself (setPresence).
    explicit ClipboardPresenceEffect(const Absent& absent, QObject* parent = nullptr);

    const Absent& absent() const { return absent_; }
    double presence() const { return presence_; }
    void setPresence(double presence);
    bool isMoving() const;
    // The look at a presence: what the widget's painting is multiplied by and how it is
    // placed (in its own coordinates, about the centre of `rect`).
    double opacityAt(double presence) const;
    QTransform transformAt(double presence, const QRectF& rect) const;

protected:
    QRectF boundingRectFor(const QRectF& rect) const override;
    void draw(QPainter* painter) override;

private:
    void run(QWidget* widget, double from, double to, const ClipboardMotionCurve& curve, std::function<void()> done);

    Absent absent_;
    double presence_ = 1;
    ClipboardAnimation* animation_ = nullptr;
    std::function<void()> done_;
};

} // namespace kelmar
