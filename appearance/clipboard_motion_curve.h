#pragma once

#include "appearance/clipboard_spring.h"

#include <QEasingCurve>

#include <optional>

namespace kelmar {

// How a value travels to where it is sent: along a spring (it may pass its target a
// little before it settles), or along an easing curve over a set time.
class ClipboardMotionCurve final {
public:
    static ClipboardMotionCurve spring(double response, double dampingFraction);
    static ClipboardMotionCurve eased(QEasingCurve::Type type, int milliseconds);
    // The motion a view gets where it asks for none in particular: a smooth spring that
    // does not overshoot.
    static ClipboardMotionCurve standard();

    // How long it moves.
    int milliseconds() const { return milliseconds_; }
    // Progress `elapsed` milliseconds after the start: 0 at the start, 1 from the end on.
    double progressAt(double elapsedMilliseconds) const;
    std::optional<ClipboardSpring> springOrNone() const { return spring_; }

    bool operator==(const ClipboardMotionCurve&) const = default;

private:
    ClipboardMotionCurve() = default;

    std::optional<ClipboardSpring> spring_;
    QEasingCurve::Type easing_ = QEasingCurve::Linear;
    int milliseconds_ = 0;
};

} // namespace kelmar
