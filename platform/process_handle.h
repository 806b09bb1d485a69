#pragma once

#include "platform/expected.h"
#include "platform/posix_error.h"
#include "platform/unique_fd.h"

#include <QString>

#include <chrono>

#include <sys/types.h>

namespace kelmar {

// A handle on one process (a pidfd). Signals sent through it reach that process or
// nobody: once the process has ended, a new process that reuses its number is never hit.
class ProcessHandle final {
public:
    // Fails with ESRCH when no such process exists; process numbers of 0 or less are refused
    // with EINVAL (they name process groups or every process to the kill call).
    static Expected<ProcessHandle, PosixError> open(pid_t pid);

    pid_t pid() const { return pid_; }

    // True until the process has ended (a process that ended but was not yet collected by
    // its parent counts as ended).
    bool isRunning() const;

    Expected<void, PosixError> sendSignal(int signal) const;

    // Waits until the process has ended or the time is up; true when it ended.
    bool waitForEnd(std::chrono::milliseconds limit) const;

    // The pidfd: it becomes readable when the process ends (for an event loop to watch).
    int descriptor() const { return fd_.get(); }

    // The program file the process runs (/proc/PID/exe), read while the process is known
    // to be this one. Fails with ESRCH when it has ended.
    Expected<QString, PosixError> executablePath() const;

private:
    ProcessHandle(pid_t pid, UniqueFd fd) : pid_(pid), fd_(std::move(fd)) {}

    pid_t pid_ = 0;
    UniqueFd fd_;
};

// The program file of a process by number (/proc/PID/exe), with a " (deleted)" mark
// removed; fails when the process is gone or belongs to someone we may not inspect.
Expected<QString, PosixError> processExecutablePath(pid_t pid);

} // namespace kelmar
