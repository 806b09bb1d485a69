#pragma once

#include "appearance/clipboard_motion_curve.h"
#include "onboarding/onboarding_tilt.h"

#include <QGraphicsEffect>
#include <QPointer>
#include <QTransform>

class QWidget;

namespace kelmar {

class ClipboardAnimation;

// Paints a widget (and everything in it) through the hover tilt: the widget's painting
// is turned in perspective toward the pointer and grown by 1.2 % while the pointer is
// over it, with the sheen band on its face and the accent border on top. Entering and
// leaving spring into and out of the lean (no animation with reduced motion); moves
// within the widget follow at once.
class OnboardingTiltEffect final : public QGraphicsEffect {
    Q_OBJECT

public:
    // Puts the effect on the widget; the widget owns it.
    static OnboardingTiltEffect* attach(QWidget* widget, const QColor& accent, bool reduceMotion, bool tiltEnabled);

    const OnboardingTilt& tilt() const { return tilt_; }
    static ClipboardMotionCurve spring();
    bool isMoving() const;
    // How far the card leans now: 0 at rest, 1 fully (a little past 1 as it springs).
    double progress() const { return progress_; }

    // How the widget's painting is placed now (in its own coordinates): the lean, made
    // smaller about its centre where it would reach past what its parents show, so no
    // text of the card is ever cut off.
    QTransform transform() const;
    // The lean fitted into `room`: shrunk about the card's centre until the card's
    // corners stay inside it (unchanged when they already do), but never below the
    // card's own size (a card taller than the room is drawn whole size and scrolls).
    static QTransform fitted(const QTransform& lean, const QSizeF& size, const QRectF& room);

    // Pointer events in the widget's coordinates (also fed by the window's moves).
    void pointerMoved(const QPointF& position);
    void pointerLeft();

protected:
    QRectF boundingRectFor(const QRectF& rect) const override;
    void draw(QPainter* painter) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    OnboardingTiltEffect(QWidget* widget, const QColor& accent, bool reduceMotion, bool tiltEnabled);
    void hoveringChanged();

    QPointer<QWidget> widget_;
    OnboardingTilt tilt_;
    // How far the card leans now: 0 at rest, 1 fully.
    double progress_ = 0;
    // The lean while last active, so leaving springs back from it.
    OnboardingTilt::Angles lastLean_;
    ClipboardAnimation* spring_ = nullptr;
};

} // namespace kelmar
