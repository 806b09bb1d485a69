#pragma once

#include <sys/types.h>

namespace kelmar::testing {

// Whether the process has installed a handler for the signal (the SigCgt mask of
// /proc/PID/status). A program that does not handle SIGTERM yet simply dies of it.
bool catchesSignal(pid_t pid, int signal);

} // namespace kelmar::testing
