#pragma once

#include <chrono>
#include <functional>
#include <future>

namespace kelmar::testing {

// Checks the condition every 25 ms, letting the event loop run in between, until it
// holds (true) or the time is up (false). The time is stretched under the sanitizers.
bool waitUntil(const std::function<bool()>& condition, int timeoutMilliseconds);

// Runs the event loop until everything already posted to it (queued calls, zero-time
// timers, deferred deletions) has been handled: a marker queued behind them has run.
// A test that must show that some queued work did NOT do something waits here first,
// so the work had its turn. False when the marker did not run within the time.
bool waitForPostedEvents(int timeoutMilliseconds = 10'000);

// Serves the event loop until the future holds its result (true) or the time is up.
template <typename T>
bool waitUntilReady(const std::future<T>& future, int timeoutMilliseconds)
{
    return waitUntil([&future] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                     timeoutMilliseconds);
}

// The one bounded wait for "this does not happen": runs the event loop for the whole
// period and returns false as soon as `happened` holds. Only for what no later event can
// show has had its chance (another process's timer, a delay the system under test
// keeps to itself): the period is that delay with a margin, named where it is used.
[[nodiscard]] bool nothingHappensWithin(const std::function<bool()>& happened, std::chrono::milliseconds period);

} // namespace kelmar::testing
