#pragma once

#include <functional>

namespace kelmar::testing {

// Checks the condition every 25 ms, letting the event loop run in between, until it
// holds (true) or the time is up (false).
bool waitUntil(const std::function<bool()>& condition, int timeoutMilliseconds);

} // namespace kelmar::testing
