/*
 * Copies a folder tree entry by entry through open folder descriptors, with *at calls so that each
 * step names a single path component. copyTreeDurably opens the source, creates and opens the
 * destination root, and hands both descriptors to TreeCopier::copyFolder. copyFolder lists a
 * folder, lstats each entry and dispatches it to copySubfolder, copyFile or copyLink;
 * copySubfolder recurses back into copyFolder, and every destination folder is fsynced after its
 * children. Each folder's mode is applied only after its contents are written, the root's last,
 * and then the destination's parent is fsynced. TreeCopier keeps only the destination root, which
 * it puts in front of the relative paths in its errors.
 */
#include "platform/durable_tree_copy.h"

#include "platform/directory_listing.h"
#include "platform/file_pieces.h"
#include "platform/unique_fd.h"
#include "platform/write_all.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmar {
namespace {

// Keeps the read, write and execute bits for owner, group and others and drops the set-id and
// sticky bits, so 04755 becomes 0755.
constexpr mode_t permissionBits = 0777;

class TreeCopier final {
public:
    explicit TreeCopier(QString destination) : destinationRoot_(std::move(destination)) {}

    // Copies the children of one source folder into one (new, empty) destination folder.
    Expected<void, FileError> copyFolder(int sourceFd, int destinationFd, const QString& relative, int depth)
    {
        // The root is depth 0, so a folder 129 levels below it fails with ELOOP; this bounds the
        // recursion and the two descriptors that each level keeps open.
        if (depth > maximumDepth)
            return failure(FileError::Step::read, relative, ELOOP);
        const auto names = listFolder(sourceFd);
        if (!names)
            return failure(FileError::Step::read, relative, names.error());

        for (const QByteArray& name : *names) {
            // Names stay raw bytes for every *at call, so a name that does not decode cleanly is
            // still copied exactly; the decoded form serves only the relative path used in errors.
            const QString childRelative = relative.isEmpty() ? QFile::decodeName(name) : relative + "/" + QFile::decodeName(name);
            struct stat info {};
            // AT_SYMLINK_NOFOLLOW stats a link itself, so a link is classified as a link and never
            // followed into what it points at.
            if (::fstatat(sourceFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
                return failure(FileError::Step::stat, childRelative, errno);
            Expected<void, FileError> copied;
            // The first device, socket or pipe fails the whole copy with EINVAL and leaves what
            // was copied up to that point.
            if (S_ISDIR(info.st_mode))
                copied = copySubfolder(sourceFd, destinationFd, name, childRelative, info, depth);
            else if (S_ISREG(info.st_mode))
                copied = copyFile(sourceFd, destinationFd, name, childRelative, info);
            else if (S_ISLNK(info.st_mode))
                copied = copyLink(sourceFd, destinationFd, name, childRelative);
            else
                return failure(FileError::Step::read, childRelative, EINVAL);
            if (!copied)
                return copied;
        }
        // Fsyncing the folder after all its children makes their names durable; each file was
        // already fsynced by itself.
        if (::fsync(destinationFd) != 0)
            return failure(FileError::Step::write, relative, errno);
        return {};
    }

    // Serves both subfolders and the root: the mode is masked to permissionBits, then fsync
    // records the change.
    Expected<void, FileError> copyRootMode(int destinationFd, mode_t mode, const QString& relative)
    {
        if (::fchmod(destinationFd, mode & permissionBits) != 0 || ::fsync(destinationFd) != 0)
            return failure(FileError::Step::permissions, relative, errno);
        return {};
    }

private:
    static constexpr int maximumDepth = 128;

    // Errors name the destination path: root "/backup/x" with relative "a/b" gives
    // "/backup/x/a/b", and an empty relative names the root itself.
    Unexpected<FileError> failure(FileError::Step step, const QString& relative, int error) const
    {
        return unexpected(FileError{step, error, relative.isEmpty() ? destinationRoot_ : destinationRoot_ + "/" + relative});
    }

    Expected<void, FileError> copySubfolder(int sourceFd, int destinationFd, const QByteArray& name,
                                            const QString& relative, const struct stat& info, int depth)
    {
        // The new folder starts at 0700 so the owner can fill it; since the destination started
        // empty, an existing name here fails with EEXIST.
        if (::mkdirat(destinationFd, name.constData(), 0700) != 0)
            return failure(FileError::Step::createFolder, relative, errno);
        // O_NOFOLLOW refuses the entry if it was replaced by a link after the fstatat above.
        UniqueFd childSource(::openat(sourceFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!childSource.isValid())
            return failure(FileError::Step::open, relative, errno);
        UniqueFd childDestination(::openat(destinationFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!childDestination.isValid())
            return failure(FileError::Step::open, relative, errno);
        // Both child descriptors stay open during the recursive call and close when this frame
        // returns.
        if (auto copied = copyFolder(childSource.get(), childDestination.get(), relative, depth + 1); !copied)
            return copied;
        // The folder's own mode last, so a read-only folder can still be filled first.
        return copyRootMode(childDestination.get(), info.st_mode, relative);
    }

    Expected<void, FileError> copyFile(int sourceFd, int destinationFd, const QByteArray& name,
                                       const QString& relative, const struct stat& info)
    {
        UniqueFd input(::openat(sourceFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!input.isValid())
            return failure(FileError::Step::open, relative, errno);
        // O_EXCL makes an existing name fail instead of being overwritten; the file starts at 0600
        // and gets the source's mode only after it is filled.
        UniqueFd output(::openat(destinationFd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!output.isValid())
            return failure(FileError::Step::createTemporary, relative, errno);
        // The buffer size comes from the source's stat information; the file is read and written
        // one piece at a time.
        const FilePieceBuffer buffer(info);
        for (;;) {
            const ssize_t got = ::read(input.get(), buffer.bytes.get(), buffer.length);
            if (got < 0) {
                // An interrupted read is simply retried; otherwise got is the count of bytes read,
                // and writeAll writes all of them.
                if (errno == EINTR)
                    continue;
                return failure(FileError::Step::read, relative, errno);
            }
            // Zero bytes marks the end of the file; an empty source ends here at once and leaves
            // an empty copy.
            if (got == 0)
                break;
            if (auto written = writeAll(output.get(), buffer.bytes.get(), static_cast<size_t>(got)); !written)
                return failure(FileError::Step::write, relative, written.error());
        }
        // The mode is set on the open descriptor before the fsync, so the data and the mode are
        // flushed together.
        if (::fchmod(output.get(), info.st_mode & permissionBits) != 0)
            return failure(FileError::Step::permissions, relative, errno);
        if (::fsync(output.get()) != 0)
            return failure(FileError::Step::write, relative, errno);
        // close can report a deferred write error, so its result counts; release keeps UniqueFd
        // from closing the descriptor a second time.
        if (::close(output.release()) != 0)
            return failure(FileError::Step::write, relative, errno);
        return {};
    }

    Expected<void, FileError> copyLink(int sourceFd, int destinationFd, const QByteArray& name, const QString& relative)
    {
        char target[PATH_MAX];
        // readlinkat adds no terminator, so one byte is kept free for it; the target is copied as
        // text and never resolved, so a relative link keeps its meaning relative to its new place.
        const ssize_t length = ::readlinkat(sourceFd, name.constData(), target, sizeof target - 1);
        if (length < 0)
            return failure(FileError::Step::read, relative, errno);
        target[length] = '\0';
        // The link is not fsynced by itself; its name becomes durable when copyFolder fsyncs the
        // folder.
        if (::symlinkat(target, destinationFd, name.constData()) != 0)
            return failure(FileError::Step::write, relative, errno);
        return {};
    }

    QString destinationRoot_;
};

} // namespace

Expected<void, FileError> copyTreeDurably(const QString& source, const QString& destination)
{
    const QByteArray sourcePath = QFile::encodeName(source);
    const QByteArray destinationPath = QFile::encodeName(destination);
    // The parent is fsynced last, so the new root folder's own name survives a power loss.
    const QString parent = QFileInfo(destination).absolutePath();

    // The source root is opened following links, unlike every entry below it.
    UniqueFd sourceFd(::open(sourcePath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!sourceFd.isValid())
        return unexpected(FileError{FileError::Step::open, errno, source});
    struct stat info {};
    if (::fstat(sourceFd.get(), &info) != 0)
        return unexpected(FileError{FileError::Step::stat, errno, source});
    // Nothing has been created before this mkdir; if the destination exists it fails with EEXIST,
    // so the copy never merges into an existing folder.
    if (::mkdir(destinationPath.constData(), 0700) != 0)
        return unexpected(FileError{FileError::Step::createFolder, errno, destination});
    UniqueFd destinationFd(::open(destinationPath.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!destinationFd.isValid())
        return unexpected(FileError{FileError::Step::open, errno, destination});

    TreeCopier copier(destination);
    // The empty relative path stands for the root, both in errors and when building child paths.
    if (auto copied = copier.copyFolder(sourceFd.get(), destinationFd.get(), QString(), 0); !copied)
        return copied;
    // The root's mode is applied after all its contents, for the same reason as each subfolder's.
    if (auto moded = copier.copyRootMode(destinationFd.get(), info.st_mode, QString()); !moded)
        return moded;
    return syncFolder(parent);
}

} // namespace kelmar
