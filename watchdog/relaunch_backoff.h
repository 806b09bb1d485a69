#pragma once

#include <chrono>
#include <deque>

namespace kelmar {

// How long the watchdog waits before it reopens the application. Normally 1.25 s; but an
// application that keeps ending right after it was reopened (a crash at start) is not
// reopened every 1.25 s for ever: once it was reopened 5 times within 60 s, each further
// wait doubles, up to 5 minutes, until an instance stays up for 60 s.
class RelaunchBackoff final {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds normalDelay{1250};
    static constexpr std::chrono::seconds window{60};
    static constexpr int reopeningsBeforeBackingOff = 5;
    static constexpr std::chrono::milliseconds longestDelay{300'000};

    // The watchdog opened the application.
    void noteReopening(Clock::time_point at);
    // A watched instance ended after running this long.
    void noteExit(Clock::duration ranFor);

    // The wait before the next reopening, decided now; it advances the back-off.
    std::chrono::milliseconds nextDelay(Clock::time_point now);

    bool backingOff() const { return level_ > 0; }
    // Reopenings within the window before the last nextDelay().
    int recentReopenings() const { return static_cast<int>(reopenings_.size()); }

private:
    std::deque<Clock::time_point> reopenings_;
    int level_ = 0;
};

} // namespace kelmar
