#include "onboarding/onboarding_swing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kelmar {

OnboardingSwing::OnboardingSwing(qint64 halfPeriodMilliseconds, int steps)
    : halfPeriod_(std::max<qint64>(1, halfPeriodMilliseconds)), steps_(std::max(1, steps))
{
}

double OnboardingSwing::phaseAt(qint64 elapsed) const
{
    // 0 → 1 over the first half, back over the second: the cosine turns there by itself.
    return (1 - std::cos(std::numbers::pi * double(elapsed) / double(halfPeriod_))) / 2;
}

qint64 OnboardingSwing::untilNextStep(qint64 elapsed) const
{
    const qint64 half = elapsed / halfPeriod_;
    const bool rising = half % 2 == 0;
    const double phase = phaseAt(elapsed);
    // The next step's phase in this half, or the turn at its end.
    const double at = phase * steps_;
    const double next = rising ? (std::floor(at + 1e-9) + 1) / steps_ : (std::ceil(at - 1e-9) - 1) / steps_;
    qint64 reached = (half + 1) * halfPeriod_;
    if (next >= 0 && next <= 1) {
        // Within a half the phase is (1 - cos(π u / T)) / 2 rising, (1 + cos(π u / T)) / 2 falling.
        const double u = double(halfPeriod_) / std::numbers::pi
                         * std::acos(std::clamp(rising ? 1 - 2 * next : 2 * next - 1, -1.0, 1.0));
        reached = std::min(reached, half * halfPeriod_ + qint64(std::ceil(u)));
    }
    return std::max(shortestStepMilliseconds, reached - elapsed);
}

} // namespace kelmar
