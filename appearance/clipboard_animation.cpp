#include "appearance/clipboard_animation.h"

#include "appearance/clipboard_motion_census.h"

#include <QSignalBlocker>

namespace kelmar {

ClipboardAnimation::ClipboardAnimation(QObject* parent) : QVariantAnimation(parent)
{
    // The curve shapes the progress itself (a spring may pass its end): the time runs evenly.
    setEasingCurve(QEasingCurve::Linear);
}

ClipboardAnimation::~ClipboardAnimation()
{
    // Destroyed while running, it must not stay counted.
    if (state() == Running)
        ClipboardMotionCensus::stateChanged(Stopped, Running);
}

QVariant ClipboardAnimation::value() const
{
    return currentValue();
}

void ClipboardAnimation::moveTo(const QVariant& end, const ClipboardMotionCurve& curve, bool reduceMotion)
{
    const QVariant from = currentValue().isValid() ? currentValue() : end;
    if (reduceMotion || curve.milliseconds() <= 0 || from == end) {
        jumpTo(end);
        return;
    }
    {
        // Setting the values recomputes the value at the old time: no one is told of that.
        const QSignalBlocker quiet(this);
        stop();
        curve_ = curve;
        setDuration(curve.milliseconds());
        setStartValue(from);
        setEndValue(end);
    }
    start();
}

void ClipboardAnimation::jumpTo(const QVariant& end)
{
    const QVariant before = currentValue();
    {
        const QSignalBlocker quiet(this);
        stop();
        setDuration(1);
        setStartValue(end);
        setEndValue(end);
        setCurrentTime(duration());
    }
    if (before != end)
        Q_EMIT valueChanged(end);
}

QVariant ClipboardAnimation::interpolated(const QVariant& from, const QVariant& to, qreal progress) const
{
    return QVariantAnimation::interpolated(from, to, curve_.progressAt(progress * duration()));
}

void ClipboardAnimation::updateState(State newState, State oldState)
{
    QVariantAnimation::updateState(newState, oldState);
    ClipboardMotionCensus::stateChanged(newState, oldState);
}

} // namespace kelmar

#include "moc_clipboard_animation.cpp"
