#include "platform/detached_launch.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kelmar {
namespace {

// The processes are created the way posix_spawn does it: clone(CLONE_VM | CLONE_VFORK)
// runs them on our memory, with this thread suspended, until their exec. fork() would
// copy the page tables of the whole app and leave it taking a copy-on-write fault on
// every page it writes afterwards.
//
// Code that runs in those processes (marked so below) shares everything with the app:
// it makes raw system calls and clone() only (no allocation, no library state, no sanitizer
// interceptors), never returns into our frames, and writes nothing but the fields of
// DetachedStart (and errno). It is left out of AddressSanitizer: instrumented, it would take frames
// from this thread's fake stack and poison shadow memory, and never give them back, as
// it never returns.

constexpr std::size_t detachedStackSize = 32 * 1024;

// The kernel's signal set, as rt_sigprocmask and rt_sigaction take it.
using KernelSignalSet = std::uint64_t;
constexpr int highestSignal = 64;

// Shared by the app, the helper and the program until its exec.
struct DetachedStart final {
    const char* program = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    char* programStackTop = nullptr;
    pid_t started = 0;     // set by the helper
    int creationError = 0; // the helper could not create the program's process
    int execError = 0;     // the program's exec failed with this error number
    bool keepStandardError = false;
};

[[noreturn]] [[gnu::no_sanitize_address]] void leaveDetachedProcess(int status)
{
    ::syscall(SYS_exit_group, status);
    __builtin_unreachable();
}

[[gnu::no_sanitize_address]] void useNullDeviceAs(long nullDevice, int fd)
{
    if (nullDevice != fd)
        ::syscall(SYS_dup3, nullDevice, fd, 0);
}

// The program's process, in its own session: default signal handling and an empty mask,
// standard streams on /dev/null (standard error unless it is kept), nothing else of ours open.
[[gnu::no_sanitize_address]] int runDetachedProgram(void* argument)
{
    auto* start = static_cast<DetachedStart*>(argument);
    ::syscall(SYS_setsid);
    // Handlers go before the mask opens: none of ours may run on the memory we share.
    // All zero is SIG_DFL with no flags and an empty mask, whatever the architecture's
    // layout of the kernel's sigaction.
    const unsigned long defaultAction[4] = {};
    for (int signal = 1; signal <= highestSignal; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP)
            ::syscall(SYS_rt_sigaction, signal, defaultAction, nullptr, sizeof(KernelSignalSet));
    }
    const KernelSignalSet none = 0;
    ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, sizeof none);
    const long nullDevice = ::syscall(SYS_openat, AT_FDCWD, "/dev/null", O_RDWR);
    if (nullDevice >= 0) {
        useNullDeviceAs(nullDevice, STDIN_FILENO);
        useNullDeviceAs(nullDevice, STDOUT_FILENO);
        if (!start->keepStandardError)
            useNullDeviceAs(nullDevice, STDERR_FILENO);
        if (nullDevice > STDERR_FILENO)
            ::syscall(SYS_close, nullDevice);
    }
    // Every other descriptor closes when the program starts.
    ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
    ::syscall(SYS_execve, start->program, start->argv, start->envp);
    start->execError = errno;
    leaveDetachedProcess(127);
}

// The helper only starts the program and leaves, so the program is handed to the
// system's reaper instead of staying our child. CLONE_VFORK holds it here until the
// program's exec has happened or failed, so everything is known when it leaves.
[[gnu::no_sanitize_address]] int startDetachedProgram(void* argument)
{
    auto* start = static_cast<DetachedStart*>(argument);
    const int program = ::clone(runDetachedProgram, start->programStackTop, CLONE_VM | CLONE_VFORK | SIGCHLD, start);
    if (program < 0)
        start->creationError = errno;
    else
        start->started = program;
    leaveDetachedProcess(0);
}

} // namespace

Expected<pid_t, DetachedLaunchError> launchDetached(const QString& program, const QStringList& arguments,
                                                    const QList<QPair<QString, QString>>& environment,
                                                    DetachedStandardError standardError)
{
    // Everything the helper and the program need is built first: they may not allocate.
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

    // One mapping holds both stacks; each process runs on the top of its half.
    void* stacks = ::mmap(nullptr, 2 * detachedStackSize, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stacks == MAP_FAILED)
        return unexpected(DetachedLaunchError{DetachedLaunchError::Stage::prepare, {errno}});
    char* const stackBase = static_cast<char*>(stacks);
    DetachedStart start;
    start.program = programPath.constData();
    start.argv = argv.data();
    start.envp = envp.data();
    start.programStackTop = stackBase + 2 * detachedStackSize;
    start.keepStandardError = standardError == DetachedStandardError::shared;

    // No handler of ours may run in the helper or the program while they share our
    // memory, so every signal waits until they are gone (the raw call also blocks the
    // ones the C library keeps for itself). They share this thread's errno too.
    const int savedErrno = errno;
    const KernelSignalSet all = ~KernelSignalSet{0};
    KernelSignalSet previous = 0;
    ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &all, &previous, sizeof all);
    const int helper = ::clone(startDetachedProgram, stackBase + detachedStackSize, CLONE_VM | CLONE_VFORK | SIGCHLD,
                               &start);
    const int cloneError = errno;
    ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &previous, nullptr, sizeof previous);
    ::munmap(stacks, 2 * detachedStackSize);
    errno = savedErrno;

    if (helper < 0)
        return unexpected(DetachedLaunchError{DetachedLaunchError::Stage::prepare, {cloneError}});
    while (::waitpid(helper, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (start.creationError != 0)
        return unexpected(DetachedLaunchError{DetachedLaunchError::Stage::prepare, {start.creationError}});
    if (start.execError != 0)
        return unexpected(DetachedLaunchError{DetachedLaunchError::Stage::execute, {start.execError}});
    if (start.started <= 0)
        return unexpected(DetachedLaunchError{DetachedLaunchError::Stage::prepare, {ECHILD}});
    return start.started;
}

} // namespace kelmar
