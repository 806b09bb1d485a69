/*
 * Gives the closed-form step response of a damped spring and the time it takes to settle within
 * settledWithin of its target. position picks the underdamped, critically damped or overdamped
 * formula by dampingFraction. settleMilliseconds uses an envelope bound when the spring swings and
 * scans position millisecond by millisecond when it does not, capped at ten seconds.
 */
#include "appearance/clipboard_spring.h"

#include <algorithm>
#include <cmath>

namespace kelmar {
namespace {

constexpr double settledWithin = 0.005;
constexpr double longestSettleSeconds = 10.0;

} // namespace

double ClipboardSpring::position(double seconds) const
{
    // A non-positive response counts as already at the target (1); any time at or before zero is
    // the start (0).
    if (response <= 0 || seconds <= 0)
        return response <= 0 ? 1.0 : 0.0;
    constexpr double pi = 3.14159265358979323846;
    // omega is the undamped angular frequency: a response of 0.5 s gives 4 pi, about 12.57 rad/s.
    const double omega = 2 * pi / response;
    const double zeta = std::max(0.0, dampingFraction);
    const double t = seconds;
    if (zeta < 1) {
        const double damped = omega * std::sqrt(1 - zeta * zeta);
        return 1 - std::exp(-zeta * omega * t) * (std::cos(damped * t) + zeta * omega / damped * std::sin(damped * t));
    }
    if (zeta == 1)
        return 1 - std::exp(-omega * t) * (1 + omega * t);
    // Overdamped: two falling exponentials.
    const double root = std::sqrt(zeta * zeta - 1);
    const double fast = -omega * (zeta + root);
    const double slow = -omega * (zeta - root);
    return 1 - (fast * std::exp(slow * t) - slow * std::exp(fast * t)) / (fast - slow);
}

int ClipboardSpring::settleMilliseconds() const
{
    if (response <= 0)
        return 0;
    constexpr double pi = 3.14159265358979323846;
    const double omega = 2 * pi / response;
    const double zeta = std::max(0.0, dampingFraction);
    if (zeta > 0 && zeta < 1) {
        // The swings stay inside an envelope that falls as exp(-zeta omega t).
        const double seconds = std::log(1 / (settledWithin * std::sqrt(1 - zeta * zeta))) / (zeta * omega);
        return static_cast<int>(std::ceil(std::min(seconds, longestSettleSeconds) * 1000));
    }
    if (zeta == 0)
        return static_cast<int>(longestSettleSeconds * 1000);
    // Without swings it only comes closer: the first moment close enough is the one.
    for (int milliseconds = 1; milliseconds < longestSettleSeconds * 1000; ++milliseconds)
        if (1 - position(milliseconds / 1000.0) < settledWithin)
            return milliseconds;
    return static_cast<int>(longestSettleSeconds * 1000);
}

} // namespace kelmar
