/*
 * Measures how far the pointer is from the panels and the tray icon, and turns the nearest gap
 * into a wait before closing. The first-outside time lives in the caller's `Tracker`, which must
 * persist from one `shouldClose` call to the next.
 */
#include "app/clipboard_pointer_dismissal.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelmar::ClipboardPointerDismissal {

double distance(const QPointF& point, const QRectF& rectangle)
{
    // At most one of the first two terms is positive; both are negative inside, so 0 wins.
    const double dx = std::max({rectangle.left() - point.x(), point.x() - rectangle.right(), 0.0});
    const double dy = std::max({rectangle.top() - point.y(), point.y() - rectangle.bottom(), 0.0});
    return std::hypot(dx, dy);
}

double dwellSeconds(double m)
{
    if (m >= 120)
        return 0.1;
    if (m >= 60)
        return 0.18;
    if (m >= 24)
        return 0.28;
    return 0.45;
}

bool shouldClose(Tracker& tracker, const Observation& observation)
{
    if (observation.holdOpen) {
        tracker.firstOutside.reset();
        return false;
    }
    std::vector<QRectF> frames = observation.panelFrames;
    if (observation.buttonFrame)
        frames.push_back(observation.buttonFrame->adjusted(-buttonGrowth, -buttonGrowth, buttonGrowth, buttonGrowth));

    // With no frames and no icon, m stays at the maximum, giving the 0.1 s dwell.
    double m = std::numeric_limits<double>::max();
    for (const QRectF& frame : frames)
        m = std::min(m, distance(observation.pointer, frame));

    const bool nearButton =
        observation.buttonFrame && distance(observation.pointer, *observation.buttonFrame) <= buttonProximity;
    // The proximity test uses the ungrown icon frame.
    if (m == 0 || nearButton) {
        tracker.firstOutside.reset();
        return false;
    }
    if (!tracker.firstOutside)
        tracker.firstOutside = observation.now;
    // The start time is kept while the dwell follows the current distance: first outside at 10.0
    // and 30 away closes at 10.28.
    return observation.now - *tracker.firstOutside >= dwellSeconds(m);
}

} // namespace kelmar::ClipboardPointerDismissal
