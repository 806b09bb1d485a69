/*
 * Builds motion curves from a spring or an easing type and turns elapsed time into progress. A
 * spring's length is its settle time, and an eased curve's length is never negative. progressAt
 * returns 1 from the end on, so a curve of zero length jumps straight to the end.
 */
#include "appearance/clipboard_motion_curve.h"

#include <algorithm>

namespace kelmar {

ClipboardMotionCurve ClipboardMotionCurve::spring(double response, double dampingFraction)
{
    ClipboardMotionCurve curve;
    curve.spring_ = ClipboardSpring{response, dampingFraction};
    curve.milliseconds_ = curve.spring_->settleMilliseconds();
    return curve;
}

ClipboardMotionCurve ClipboardMotionCurve::eased(QEasingCurve::Type type, int milliseconds)
{
    ClipboardMotionCurve curve;
    curve.easing_ = type;
    curve.milliseconds_ = std::max(0, milliseconds);
    return curve;
}

ClipboardMotionCurve ClipboardMotionCurve::standard()
{
    return spring(0.5, 1.0);
}

double ClipboardMotionCurve::progressAt(double elapsedMilliseconds) const
{
    // Checked first, so a zero-length curve gives 1 even at 0 ms, and the division below never
    // divides by zero.
    if (elapsedMilliseconds >= milliseconds_)
        return 1.0;
    if (elapsedMilliseconds <= 0)
        return 0.0;
    if (spring_)
        return spring_->position(elapsedMilliseconds / 1000.0);
    return QEasingCurve(easing_).valueForProgress(elapsedMilliseconds / milliseconds_);
}

} // namespace kelmar
