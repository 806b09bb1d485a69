/*
 * Finds, stops and starts a per-user agent through the flock its running copy holds on
 * "<label>.lock". holder() reads the lock's owner from /proc/locks. Each operation then checks,
 * through the executable path, that this owner runs the program the desktop entry names. bootout
 * escalates from SIGTERM to SIGKILL. bootstrap launches the program detached and polls until the
 * lock is held or timeLimit passes.
 */
#include "platform/launch_agent.h"

#include "platform/desktop_entry.h"
#include "platform/detached_launch.h"
#include "platform/durable_file.h"
#include "platform/lock_holder.h"
#include "platform/process_handle.h"
#include "platform/single_instance.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace kelmar {
namespace {

using Clock = std::chrono::steady_clock;

// After SIGKILL, bootout waits this much longer on top of timeLimit before answering stillRunning.
constexpr std::chrono::milliseconds killGrace{1000};
constexpr std::chrono::milliseconds lookAgain{20};

// The program the entry starts, when the entry can be read and names one.
std::optional<QString> entryProgram(const QString& entryPath)
{
    const auto contents = readWholeFile(entryPath);
    if (!contents)
        return std::nullopt;
    // A hidden entry counts as naming no program, so print answers false and bootstrap answers
    // programMissing.
    const auto entry = DesktopEntry::parse(*contents, QFileInfo(entryPath).fileName(), QString());
    if (!entry || entry->hidden)
        return std::nullopt;
    const QString program = entry->program;
    if (program.isEmpty())
        return std::nullopt;
    return program;
}

bool isExecutableProgram(const QString& program)
{
    const QFileInfo info(program);
    return info.isAbsolute() && info.isFile() && info.isExecutable();
}

// True when the process runs this program file (both with links resolved).
bool runsProgram(pid_t pid, const QString& program)
{
    const auto handle = ProcessHandle::open(pid);
    if (!handle)
        return false;
    const auto running = handle->executablePath();
    const QString wanted = QFileInfo(program).canonicalFilePath();
    // Both paths are canonicalised, so a symlinked path in the entry still matches; an empty
    // canonical path means the program file is gone and never matches.
    return running && !wanted.isEmpty() && QFileInfo(*running).canonicalFilePath() == wanted;
}

} // namespace

QString LaunchAgentLock::path(const QString& label)
{
    return SingleInstance::defaultFolder() + QStringLiteral("/") + label + QStringLiteral(".lock");
}

Expected<LaunchAgentLock, PosixError> LaunchAgentLock::claim(const QString& label)
{
    // Uses the folder's errno when it reports one and EPERM otherwise, so the failure always
    // carries a nonzero number.
    if (const auto problem = SingleInstance::preparePrivateFolder(SingleInstance::defaultFolder()))
        return unexpected(PosixError{problem->errorNumber != 0 ? problem->errorNumber : EPERM});
    // O_NOFOLLOW refuses a symlink in place of the lock file; the first claim creates the file
    // with owner-only mode.
    UniqueFd fd(::open(QFile::encodeName(path(label)).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.isValid())
        return unexpected(PosixError{errno});
    // With LOCK_NB a held lock fails at once (EWOULDBLOCK); only an interrupted call is retried.
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR)
            return unexpected(PosixError{errno});
    }
    return LaunchAgentLock(std::move(fd));
}

std::optional<pid_t> LaunchAgentLock::holder(const QString& label) { return exclusiveLockHolder(path(label)); }

bool LaunchAgentLock::isStillInPlace() const
{
    struct stat info {};
    // A removed file keeps this descriptor usable but its link count drops to zero.
    return ::fstat(fd_.get(), &info) == 0 && info.st_nlink > 0;
}

QString launchAgentLabel(const QString& entryPath)
{
    QString name = QFileInfo(entryPath).fileName();
    // Only a literal ".desktop" suffix is chopped: "agent.desktop" gives "agent", and other names
    // stay whole.
    if (name.endsWith(QStringLiteral(".desktop")))
        name.chop(8);
    return name;
}

bool XdgLaunchAgentControl::print(const QString& entryPath)
{
    const auto program = entryProgram(entryPath);
    if (!program)
        return false;
    const auto agent = LaunchAgentLock::holder(launchAgentLabel(entryPath));
    return agent && runsProgram(*agent, *program);
}

LaunchAgentControl::Stop XdgLaunchAgentControl::bootout(const QString& entryPath)
{
    const auto agent = LaunchAgentLock::holder(launchAgentLabel(entryPath));
    if (!agent)
        return Stop::notRunning;
    const auto handle = ProcessHandle::open(*agent);
    if (!handle)
        return Stop::notRunning; // it ended meanwhile
    // When the signal cannot be sent, whether the process still runs decides the answer.
    if (!handle->sendSignal(SIGTERM))
        return handle->isRunning() ? Stop::stillRunning : Stop::stopped;
    if (handle->waitForEnd(timeLimit))
        return Stop::stopped;
    (void)handle->sendSignal(SIGKILL);
    return handle->waitForEnd(killGrace) ? Stop::stopped : Stop::stillRunning;
}

LaunchAgentControl::Start XdgLaunchAgentControl::bootstrap(const QString& entryPath)
{
    const auto program = entryProgram(entryPath);
    if (!program || !isExecutableProgram(*program))
        return Start::programMissing;
    const QString label = launchAgentLabel(entryPath);
    const auto current = [&]() -> std::optional<Start> {
        const auto agent = LaunchAgentLock::holder(label);
        if (!agent)
            return std::nullopt;
        // A holder running some other program, such as the old agent of a rewritten entry, answers
        // failed rather than running.
        return runsProgram(*agent, *program) ? Start::running : Start::failed;
    };
    // One already runs (the session started it, or a bootout failed): it is the agent.
    if (const auto answer = current())
        return *answer;

    const auto started = launchDetached(*program, {});
    if (!started)
        return Start::failed;
    // A null handle (the child already gone) is handled inside the loop, after one more look at
    // the lock.
    const auto handle = ProcessHandle::open(*started);
    const auto deadline = Clock::now() + timeLimit;
    while (Clock::now() < deadline) {
        if (const auto answer = current())
            return *answer;
        // Ended without taking the lock (and nobody else holds it): it did not start.
        if (!handle || !handle->isRunning())
            return current().value_or(Start::failed);
        // Polls every 20 ms, so about 500 looks fit in the 10 s timeLimit.
        std::this_thread::sleep_for(lookAgain);
    }
    return Start::failed;
}

} // namespace kelmar
