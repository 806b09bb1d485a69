#include "platform/process_handle.h"

#include "platform/proc_entries.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kelmar {
namespace {

// Called through syscall(): the C library's own wrappers are declared without C linkage in
// some releases, which breaks linking from C++.
int openPidfd(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0U));
}

int sendPidfdSignal(int fd, int signal)
{
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, fd, signal, nullptr, 0U));
}

} // namespace

Expected<ProcessHandle, PosixError> ProcessHandle::open(pid_t pid)
{
    if (pid <= 0)
        return unexpected(PosixError{EINVAL});
    const int fd = openPidfd(pid);
    if (fd < 0)
        return unexpected(PosixError{errno});
    return ProcessHandle(pid, UniqueFd(fd));
}

bool ProcessHandle::isRunning() const
{
    pollfd entry{fd_.get(), POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, 0);
        if (ready < 0 && errno == EINTR)
            continue;
        // A pidfd becomes readable when its process ends.
        return ready == 0;
    }
}

bool ProcessHandle::waitForEnd(std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    pollfd entry{fd_.get(), POLLIN, 0};
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const int ready = ::poll(&entry, 1, static_cast<int>(std::max<qint64>(0, left.count())));
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0;
    }
}

Expected<void, PosixError> ProcessHandle::sendSignal(int signal) const
{
    if (sendPidfdSignal(fd_.get(), signal) != 0)
        return unexpected(PosixError{errno});
    return {};
}

Expected<QString, PosixError> ProcessHandle::executablePath() const
{
    if (!isRunning())
        return unexpected(PosixError{ESRCH});
    auto path = processExecutablePath(pid_);
    // Still running afterwards: the number was not reused in between, so the path read
    // is this process's own.
    if (!isRunning())
        return unexpected(PosixError{ESRCH});
    return path;
}

Expected<QString, PosixError> processExecutablePath(pid_t pid)
{
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(link.constData(), buffer, sizeof buffer);
    if (length < 0)
        return unexpected(PosixError{errno});
    if (static_cast<size_t>(length) >= sizeof buffer)
        return unexpected(PosixError{ENAMETOOLONG});
    return executablePathOfExeLink(QByteArrayView(buffer, length));
}

} // namespace kelmar
