#include "platform/regular_file_read.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmar {
namespace {

constexpr int regularFileReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// The regular file behind a path handle, opened for reading. Through /proc the handle's
// own file is opened, whatever the name names by now; without /proc the name is opened
// again (not following a link) and must still be that file.
Expected<UniqueFd, int> openHandleForReading(const UniqueFd& handle, int folder, const QByteArray& name,
                                             const struct stat& checked)
{
    const QByteArray handlePath = "/proc/self/fd/" + QByteArray::number(handle.get());
    UniqueFd file(::open(handlePath.constData(), regularFileReadFlags));
    if (!file.isValid()) {
        const int failure = errno;
        if (failure != ENOENT || ::access("/proc/self/fd", F_OK) == 0)
            return unexpected(failure);
        file.reset(::openat(folder, name.constData(), regularFileReadFlags | O_NOFOLLOW));
        if (!file.isValid())
            return unexpected(errno);
    }
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0)
        return unexpected(errno);
    if (!S_ISREG(opened.st_mode) || opened.st_dev != checked.st_dev || opened.st_ino != checked.st_ino)
        return unexpected(EINVAL);
    return file;
}

} // namespace

Expected<RegularFile, int> openRegularFile(int folder, const QByteArray& name, qint64 limit)
{
    // A path handle opens nothing: no device driver and no pipe sees it.
    const UniqueFd handle(::openat(folder, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!handle.isValid())
        return unexpected(errno);
    struct stat info {};
    if (::fstat(handle.get(), &info) != 0)
        return unexpected(errno);
    if (S_ISLNK(info.st_mode))
        return unexpected(ELOOP);
    if (S_ISDIR(info.st_mode))
        return unexpected(EISDIR);
    if (!S_ISREG(info.st_mode))
        return unexpected(EINVAL);
    if (info.st_size > limit || info.st_size < 0)
        return unexpected(EFBIG);
    auto file = openHandleForReading(handle, folder, name, info);
    if (!file)
        return unexpected(file.error());
    return RegularFile{std::move(*file), static_cast<qint64>(info.st_size), info.st_dev, info.st_ino};
}

Expected<QByteArray, int> readRegularFile(const RegularFile& file)
{
    QByteArray bytes(static_cast<qsizetype>(file.size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t read = ::pread(file.fd.get(), bytes.data() + got, static_cast<size_t>(bytes.size() - got), got);
        if (read < 0) {
            if (errno == EINTR)
                continue;
            return unexpected(errno);
        }
        if (read == 0)
            break; // shortened meanwhile: what is there is all there is
        got += read;
    }
    bytes.truncate(got);
    return bytes;
}

Expected<QByteArray, int> readRegularFile(int folder, const QByteArray& name, qint64 limit)
{
    auto file = openRegularFile(folder, name, limit);
    if (!file)
        return unexpected(file.error());
    return readRegularFile(*file);
}

} // namespace kelmar
