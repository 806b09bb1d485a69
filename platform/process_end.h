#pragma once

#include <chrono>

namespace kelmar {

// The last part of a program's end, once its event loop has ended. Qt waits for every task
// of its global thread pool before the application object goes, without a deadline: a task
// that waits without end (a keyring prompt nobody answers, a service that never replies)
// would keep the process alive after Quit or SIGTERM. Such tasks are waited for no longer
// than the limit; then the process ends at once with the event loop's exit code, and how
// many tasks were left is logged. So it ends too while a keyring call is still waiting on a
// thread of its own.
namespace ProcessEnd {

// What the end gives the background tasks still running after the history's last save try
// (ClipboardModel::lastSaveTry): together they stay within the 5 s after which the update
// installer kills the program.
inline constexpr std::chrono::milliseconds backgroundWorkLimit{1000};

// Call after the event loop has ended, before the application object goes: returns once
// the global pool is idle and no keyring call is under way, or ends the process with
// `exitCode` at the limit.
void waitForBackgroundWork(int exitCode, std::chrono::milliseconds limit = backgroundWorkLimit);

} // namespace ProcessEnd
} // namespace kelmar
