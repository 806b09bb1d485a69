#include "platform/file_lock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace kelmar {
namespace {

Expected<FileLock, PosixError> lockOpened(int fd, int operation, FileLock (*make)(UniqueFd))
{
    if (fd < 0)
        return unexpected(PosixError{errno});
    UniqueFd file(fd);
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
