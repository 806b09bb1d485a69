#include "platform/detached_launch.h"

#include "platform/unique_fd.h"
#include "platform/write_all.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kelmar {
namespace {

// What the helper processes report through the status pipe.
struct Report final {
    char kind; // 'P': the program's process number; 'E': exec failed with an error number
    int value;
};

void writeReport(int fd, char kind, int value)
{
    const Report report{kind, value};
    // Nobody is left to tell when the report cannot be written: the parent then sees
    // the pipe end without it.
    (void)writeAll(fd, reinterpret_cast<const char*>(&report), sizeof report);
}

// Runs in the grandchild, after fork: only async-signal-safe calls from here on.
[[noreturn]] void becomeProgram(const char* program, char* const* argv, char* const* envp, int statusFd)
{
    ::setsid();
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP)
            ::sigaction(signal, &defaults, nullptr);
    }
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        if (null > STDERR_FILENO)
            ::close(null);
    }
    // Every other descriptor closes when the program starts, the status pipe included.
    ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execve(program, argv, envp);
    writeReport(statusFd, 'E', errno);
    ::_exit(127);
}

} // namespace

Expected<pid_t, DetachedLaunchError> launchDetached(const QString& program, const QStringList& arguments,
                                                    const QList<QPair<QString, QString>>& environment)
{
    // Everything the helpers need is built before fork: nothing may allocate after it.
    const QByteArray programPath = QFile::encodeName(program);
    std::vector<QByteArray> argumentBytes{programPath};
    for (const QString& argument : arguments)
        argumentBytes.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& bytes : argumentBytes)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);

    std::vector<QByteArray> environmentBytes;
    for (char** variable = environ; variable && *variable; ++variable) {
        const QByteArray entry(*variable);
        const QByteArray name = entry.left(entry.indexOf('='));
        bool replaced = false;
        for (const auto& [key, value] : environment)
            replaced = replaced || key.toLocal8Bit() == name;
        if (!replaced)
            environmentBytes.push_back(entry);
    }
    for (const auto& [key, value] : environment)
        environmentBytes.push_back(key.toLocal8Bit() + "=" + value.toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& bytes : environmentBytes)
        envp.push_back(bytes.data());
    envp.push_back(nullptr);

    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return unexpected(DetachedLaunchError{DetachedLaunchError::Stage::prepare, {errno}});
    UniqueFd readEnd(pipeEnds[0]);
    UniqueFd writeEnd(pipeEnds[1]);

    const pid_t helper = ::fork();
    if (helper < 0)
        return unexpected(DetachedLaunchError{DetachedLaunchError::Stage::prepare, {errno}});
    if (helper == 0) {
        // The helper only starts the program and leaves at once, so the program is
        // handed to the system's reaper instead of staying our child.
        const pid_t child = ::fork();
        if (child < 0) {
            writeReport(writeEnd.get(), 'F', errno);
            ::_exit(1);
        }
        if (child == 0)
            becomeProgram(programPath.constData(), argv.data(), envp.data(), writeEnd.get());
        writeReport(writeEnd.get(), 'P', child);
        ::_exit(0);
    }
    writeEnd.reset();
    while (::waitpid(helper, nullptr, 0) < 0 && errno == EINTR) {
    }

    // The pipe reaches its end once the helper has left and the program has started
    // (close-on-exec) or given up.
    pid_t started = 0;
    int failure = 0;
    bool forkFailed = false;
    Report report{};
    for (;;) {
        const ssize_t got = ::read(readEnd.get(), &report, sizeof report);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != static_cast<ssize_t>(sizeof report))
            break;
        if (report.kind == 'P')
            started = report.value;
        else if (report.kind == 'E')
            failure = report.value;
        else if (report.kind == 'F') {
            failure = report.value;
            forkFailed = true;
        }
    }
    if (forkFailed)
        return unexpected(DetachedLaunchError{DetachedLaunchError::Stage::prepare, {failure}});
    if (failure != 0)
        return unexpected(DetachedLaunchError{DetachedLaunchError::Stage::execute, {failure}});
    if (started <= 0)
        return unexpected(DetachedLaunchError{DetachedLaunchError::Stage::prepare, {ECHILD}});
    return started;
}

} // namespace kelmar
