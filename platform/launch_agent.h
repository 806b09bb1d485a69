#pragma once

#include "platform/expected.h"
#include "platform/posix_error.h"
#include "platform/unique_fd.h"

#include <QString>

#include <chrono>
#include <optional>

#include <sys/types.h>

namespace kelmar {

// A per-user login agent: a program the desktop session starts at every login, kept as
// an XDG autostart entry "<autostart folder>/<label>.desktop" whose Exec names the program.
// While it runs, the agent holds LaunchAgentLock for its label; that lock makes it one per
// user and is how the operations below find it.

// The application's own agent: the relaunch watchdog, started at login.
inline constexpr const char* userStartupAgentLabel = "com.kelmar.clipboard.user-startup";

// The lock a running agent holds for its whole life: an exclusive flock on
// "<label>.lock" in the per-user runtime folder of the application. The kernel drops it
// however the agent ends.
class LaunchAgentLock final {
public:
    static QString path(const QString& label);

    // Takes the lock without waiting; fails with EWOULDBLOCK while another agent holds it.
    static Expected<LaunchAgentLock, PosixError> claim(const QString& label);

    // The process number of the agent that holds the lock, if one runs.
    static std::optional<pid_t> holder(const QString& label);

    // False once the lock file was removed (with the runtime folder at log-out, or by
    // hand): another agent could then take a new lock beside this one.
    bool isStillInPlace() const;

private:
    explicit LaunchAgentLock(UniqueFd fd) : fd_(std::move(fd)) {}

    UniqueFd fd_;
};

// The label of an entry: its file name without ".desktop".
QString launchAgentLabel(const QString& entryPath);

// The three operations on an agent, named after the service-manager commands they stand
// in for. Each returns within its time limit; none reads or shows the program's output.
class LaunchAgentControl {
public:
    virtual ~LaunchAgentControl() = default;

    // "print": true when the entry exists and an agent of its label runs the program the
    // entry names (so a rewritten entry whose old agent still runs counts as not loaded).
    virtual bool print(const QString& entryPath) = 0;

    enum class Stop { stopped, notRunning, stillRunning };
    // "bootout": ends the running agent of the entry's label (a termination request, then a
    // kill when it has not ended within the time limit) and tells whether it really ended.
    virtual Stop bootout(const QString& entryPath) = 0;

    enum class Start { running, programMissing, failed };
    // "bootstrap": starts the entry's program now, detached in a session of its own, and
    // waits until it holds the agent lock. programMissing when the entry names no
    // executable program file; failed when it did not come to hold the lock in time.
    virtual Start bootstrap(const QString& entryPath) = 0;
};

// The real operations on XDG autostart entries.
class XdgLaunchAgentControl final : public LaunchAgentControl {
public:
    // How long one operation waits for the agent to end or to take its lock.
    static constexpr std::chrono::milliseconds timeLimit{10'000};

    bool print(const QString& entryPath) override;
    Stop bootout(const QString& entryPath) override;
    Start bootstrap(const QString& entryPath) override;
};

} // namespace kelmar
