#include "platform/regular_file.h"

#include "platform/read_all.h"

#include <cerrno>
#include <unistd.h>

namespace kelmar {
namespace {

constexpr int regularFileReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// The regular file behind a path handle, opened for reading. Through /proc the handle's
// own file is opened, whatever the name stands for by now; without /proc the name is
// opened again (not following a link) and must still be that file.
Expected<UniqueFd, int> reopenForReading(const UniqueFd& handle, int folder, const QByteArray& name,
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

Expected<UniqueFd, int> openRegularFile(int folder, const QByteArray& name, qint64 limit, struct stat* checked)
{
    // A zero character would end the name early: it would name another file.
    if (name.isEmpty() || name.contains('\0'))
        return unexpected(EINVAL);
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
    if (info.st_size > limit)
        return unexpected(EFBIG);
    auto file = reopenForReading(handle, folder, name, info);
    if (file && checked)
        *checked = info;
    return file;
}

Expected<QByteArray, int> readRegularFile(int folder, const QByteArray& name, qint64 limit, struct stat* checked)
{
    struct stat info {};
    auto file = openRegularFile(folder, name, limit, &info);
    if (!file)
        return unexpected(file.error());
    // Read within the limit, also should the file grow meanwhile.
    auto bytes = readAll(file->get(), limit);
    if (!bytes)
        return unexpected(bytes.error());
    if (checked)
        *checked = info;
    return bytes;
}

} // namespace kelmar
