#pragma once

#include "support/wait_until.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include <sys/types.h>

namespace kelmar::testing {

// A private world for the real watchdog: an application folder
// "<home>/Applications/Kelmar Clipboard.app" whose program is the stand-in application
// (tests/watchdog/fake_app.cxx) and whose login-item slot holds the built watchdog, a
// private runtime folder (so the single-instance and watchdog locks are this test's own),
// and the start log the stand-in writes. Every process started from the folder is killed
// when the world goes.
class WatchdogWorld final {
public:
    WatchdogWorld();
    ~WatchdogWorld();
    WatchdogWorld(const WatchdogWorld&) = delete;
    WatchdogWorld& operator=(const WatchdogWorld&) = delete;

    QString applicationsFolder() const;
    QString bundle() const { return bundle_; }
    QString watchdogProgram() const;

    // Starts the stand-in application (detached, like a desktop would) and waits until it
    // holds the single-instance lock and handles SIGTERM (its complete quit).
    pid_t startApplication(const QStringList& arguments = {});
    // Starts the watchdog (from the folder, unless another program file is given) and waits
    // until it is watching: it took its lock, cleared the flag (which is set true first for
    // that), follows the single-instance folder and watches the running instance, if any.
    pid_t startWatchdog(const QString& program = {});

    // The instance holding the single-instance lock.
    std::optional<pid_t> runningInstance() const;
    // Whether the last watchdog started watches this instance's end: it holds a pidfd on it.
    bool watchdogWatches(pid_t instance) const;

    struct Start {
        pid_t pid = 0;
        qint64 madeAtMillisecondsSinceBoot = 0; // when the process was made
        QStringList arguments;
    };
    std::vector<Start> starts() const;
    // The milliseconds since boot at which crashing stand-ins killed themselves, in order.
    std::vector<qint64> crashes() const;

    std::optional<bool> intentionalQuit() const;
    void setIntentionalQuit(bool value) const;

private:
    QString bundle_;
    QString log_;
    QByteArray savedRuntimeFolder_;
    std::vector<pid_t> watchdogs_;
};

// Sends a signal to a process and waits until it has ended.
void endProcess(pid_t pid, int signal);

} // namespace kelmar::testing
