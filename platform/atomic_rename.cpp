/*
 * Wraps Linux renameat2 and lstat and reports errno as a PosixError. exchangeFolders first checks
 * both paths with lstat and refuses anything that is not a real folder before it renames.
 * renameWithoutReplacing leaves the existence check to the kernel's RENAME_NOREPLACE flag.
 */
#include "platform/atomic_rename.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

namespace kelmar {
namespace {

// 0 when the path names a real folder, else the error to report.
int folderCheck(const QByteArray& path)
{
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return errno;
    // lstat does not follow links, so a link that points to a folder yields ENOTDIR.
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

} // namespace

Expected<void, PosixError> exchangeFolders(const QString& first, const QString& second)
{
    const QByteArray a = QFile::encodeName(first);
    const QByteArray b = QFile::encodeName(second);
    if (const int error = folderCheck(a))
        return unexpected(PosixError{error});
    if (const int error = folderCheck(b))
        return unexpected(PosixError{error});
    // AT_FDCWD makes relative paths resolve against the current working directory.
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) != 0)
        return unexpected(PosixError{errno});
    return {};
}

Expected<void, PosixError> renameWithoutReplacing(const QString& from, const QString& to)
{
    if (::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                    RENAME_NOREPLACE)
        != 0)
        return unexpected(PosixError{errno});
    return {};
}

bool pathEntryExists(const QString& path)
{
    struct stat info {};
    // lstat succeeds on the link itself, so a dangling link counts as existing.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace kelmar
