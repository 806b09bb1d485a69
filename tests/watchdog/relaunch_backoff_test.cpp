/*
 * Checks the relaunch pace of RelaunchBackoff against a fake clock. Each loop asks nextDelay,
 * moves the clock past that delay, then reports a reopening and how long that instance lasted. The
 * cadence of the reopenings alone decides whether the waits grow.
 */
#include "watchdog/relaunch_backoff.h"

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using namespace std::chrono_literals;
using Clock = RelaunchBackoff::Clock;

TEST(RelaunchBackoff, WaitsDoubleAfterFiveReopeningsWithinAMinuteUpToFiveMinutes)
{
    RelaunchBackoff backoff;
    Clock::time_point now{};
    std::vector<long long> delays;
    // Each pass moves on by delay + 100 ms, so the first five reopenings fall at 1350, 2700, 4050,
    // 5400 and 6750 ms. That is five within one minute, so the sixth delay doubles to 2500 ms.
    for (int i = 0; i < 14; ++i) {
        const auto delay = backoff.nextDelay(now);
        delays.push_back(delay.count());
        now += delay + 100ms;
        backoff.noteReopening(now);
        backoff.noteExit(100ms);
    }
    // Doubling from 2500 ms gives 160000 ms, then 320000 ms, which is held at the 300000 ms cap.
    const std::vector<long long> expected{1250, 1250, 1250, 1250, 1250, 2500, 5000, 10000, 20000, 40000,
                                          80000, 160000, 300000, 300000};
    EXPECT_EQ(delays, expected);
    EXPECT_TRUE(backoff.backingOff());

    // An instance that stays up for a minute ends the back-off.
    backoff.noteExit(60s);
    EXPECT_FALSE(backoff.backingOff());
    EXPECT_EQ(backoff.nextDelay(now).count(), 1250);
}

TEST(RelaunchBackoff, ReopeningsSpreadOverMoreThanAMinuteNeverBackOff)
{
    RelaunchBackoff backoff;
    Clock::time_point now{};
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(backoff.nextDelay(now).count(), 1250) << i;
        // Reopenings at 16, 32, 48 and 64 s: any five of them span at least 64 s, so no minute
        // ever holds five.
        now += 16s; // four reopenings fit in any minute, never five
        backoff.noteReopening(now);
        backoff.noteExit(14s);
    }
}

} // namespace
} // namespace kelmar
