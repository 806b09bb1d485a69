#include "watchdog/relaunch_backoff.h"

#include <algorithm>

namespace kelmar {

void RelaunchBackoff::noteReopening(Clock::time_point at) { reopenings_.push_back(at); }

void RelaunchBackoff::noteExit(Clock::duration ranFor)
{
    if (ranFor >= window) {
        reopenings_.clear();
        level_ = 0;
    }
}

std::chrono::milliseconds RelaunchBackoff::nextDelay(Clock::time_point now)
{
    while (!reopenings_.empty() && now - reopenings_.front() > window)
        reopenings_.pop_front();
    if (level_ == 0 && static_cast<int>(reopenings_.size()) < reopeningsBeforeBackingOff)
        return normalDelay;
    // 2.5 s, 5 s, 10 s, … up to the longest wait (the level stops growing once it is reached).
    if (normalDelay * (1LL << level_) < longestDelay)
        ++level_;
    return std::min<std::chrono::milliseconds>(normalDelay * (1LL << level_), longestDelay);
}

} // namespace kelmar
