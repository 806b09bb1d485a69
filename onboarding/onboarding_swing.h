#pragma once

#include <QtGlobal>

namespace kelmar {

// A motion that eases from 0 to 1 and back forever, each way over `halfPeriod`
// milliseconds with a sine ease-in-out (as a repeating, reversing ease-in-out animation
// moves its value), drawn in `steps` steps each way: what shows it is repainted only when
// the motion has gone a step further, not at the screen's rate. A slow motion whose whole
// travel is a few pixels, or a few colour levels, then repaints a few times a second, each
// step too small to see.
class OnboardingSwing final {
public:
    // The shortest wait between two repaints, however fast the motion goes.
    static constexpr qint64 shortestStepMilliseconds = 33;

    OnboardingSwing(qint64 halfPeriodMilliseconds, int steps);

    qint64 halfPeriod() const { return halfPeriod_; }
    int steps() const { return steps_; }
    // Where the motion is `elapsed` milliseconds after it started from 0.
    double phaseAt(qint64 elapsed) const;
    // How long after `elapsed` the motion has gone one step further (at least
    // shortestStepMilliseconds).
    qint64 untilNextStep(qint64 elapsed) const;

private:
    qint64 halfPeriod_;
    int steps_;
};

} // namespace kelmar
