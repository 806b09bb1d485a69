/*
 * Takes flock locks for FileLock. Each factory opens the path itself, never through a final
 * symbolic link, and a lock exists only as a FileLock owning the locked descriptor; a failed open
 * or flock returns its errno and closes whatever was opened.
 */
#include "platform/file_lock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kelmar {
namespace {

// fd may be open's failing -1, checked first while errno still holds open's error. make is a
// capture-free lambda written inside a member function, so it may call the private constructor.
Expected<FileLock, PosixError> lockOpened(int fd, int operation, FileLock (*make)(UniqueFd))
{
    if (fd < 0)
        return unexpected(PosixError{errno});
    UniqueFd file(fd);
    // A blocking operation waits for the lock and restarts after a signal; with LOCK_NB a held
    // lock fails at once with EWOULDBLOCK.
    while (::flock(file.get(), operation) != 0) {
        if (errno != EINTR)
            return unexpected(PosixError{errno});
    }
    return make(std::move(file));
}

} // namespace

Expected<FileLock, PosixError> FileLock::lockExisting(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    return lockOpened(fd, LOCK_EX, [](UniqueFd file) { return FileLock(std::move(file)); });
}

Expected<FileLock, PosixError> FileLock::lockExistingWithin(const QString& path, std::chrono::milliseconds limit)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return unexpected(PosixError{errno});
    UniqueFd file(fd);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        // Polls every 50 ms: with a 120 ms limit it tries at about 0, 50, 100 and 150 ms, and the
        // last failure, past the deadline, returns EWOULDBLOCK; a zero limit gives up on the first
        // failure.
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline)
            return unexpected(PosixError{errno});
        ::usleep(50'000);
    }
    return FileLock(std::move(file));
}

Expected<FileLock, PosixError> FileLock::lockCreating(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    return lockOpened(fd, LOCK_EX, [](UniqueFd file) { return FileLock(std::move(file)); });
}

Expected<FileLock, PosixError> FileLock::tryLockShared(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    return lockOpened(fd, LOCK_SH | LOCK_NB, [](UniqueFd file) { return FileLock(std::move(file)); });
}

} // namespace kelmar
