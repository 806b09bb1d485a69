#include "history/clipboard_copied_file.h"

#include "platform/unique_fd.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmar {
namespace {

constexpr int copiedFileReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// The regular file behind a path handle, opened for reading. Through /proc the handle's
// own file is opened, whatever the path names by now; without /proc the path is opened
// again (not following a link) and must still be that file.
Expected<UniqueFd, int> openForReading(const UniqueFd& handle, const QByteArray& path, const struct stat& checked)
{
    const QByteArray handlePath = "/proc/self/fd/" + QByteArray::number(handle.get());
    UniqueFd file(::open(handlePath.constData(), copiedFileReadFlags));
    if (!file.isValid()) {
        const int failure = errno;
        if (failure != ENOENT || ::access("/proc/self/fd", F_OK) == 0)
            return unexpected(failure);
        file.reset(::open(path.constData(), copiedFileReadFlags | O_NOFOLLOW));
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

Expected<QByteArray, int> readCopiedFile(const QString& path, qint64 limit)
{
    // A relative path would be looked up from wherever the program runs, and one holding a
    // zero character would be read only up to it: either names another file.
    if (!path.startsWith(u'/') || path.contains(QChar(u'\0')))
        return unexpected(EINVAL);
    const QByteArray name = QFile::encodeName(path);
    // A path handle opens nothing: no device driver and no pipe sees it.
    const UniqueFd handle(::open(name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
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

    auto file = openForReading(handle, name, info);
    if (!file)
        return unexpected(file.error());
    QByteArray bytes(static_cast<qsizetype>(info.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t read = ::pread(file->get(), bytes.data() + got, static_cast<size_t>(bytes.size() - got), got);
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

} // namespace kelmar
