#pragma once

#include "appearance/clipboard_motion_curve.h"

#include <QVariantAnimation>

namespace kelmar {

// A value that moves along a ClipboardMotionCurve and keeps to the desktop's "reduce
// motion": with it the value is at its end at once and nothing runs. Connect to
// valueChanged to paint; the animation runs only while the value moves.
class ClipboardAnimation final : public QVariantAnimation {
    Q_OBJECT

public:
    explicit ClipboardAnimation(QObject* parent = nullptr);
    ~ClipboardAnimation() override;

    // Sends the value from where it is now (or from `end`, before it was ever set) to
    // `end`. With reduced motion, or when the value is there already, it is set at once:
    // valueChanged has been emitted when this returns and nothing runs.
    void moveTo(const QVariant& end, const ClipboardMotionCurve& curve, bool reduceMotion);
    // Sets the value at once, ending any move.
    void jumpTo(const QVariant& end);
    // The value as it moves, or where it rests.
    QVariant value() const;

protected:
    QVariant interpolated(const QVariant& from, const QVariant& to, qreal progress) const override;
    void updateState(State newState, State oldState) override;

private:
    ClipboardMotionCurve curve_ = ClipboardMotionCurve::standard();
};

} // namespace kelmar
