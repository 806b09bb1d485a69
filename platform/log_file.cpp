/*
 * Appends escaped, length-capped lines to a per-user log file inside a private folder, and rotates
 * the file to its ".1" name when the next line would pass the capacity. append escapes and trims
 * the message, then reopens when the held descriptor no longer matches the file the path names. It
 * rotates under an exclusive flock, reopens, and writes the line. open accepts only a folder that
 * is a real directory of this user with mode 0700 and a regular file of this user with mode 0600.
 */
#include "platform/log_file.h"

#include "platform/durable_file.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmar {
namespace {

// A folder of this user's that nobody else can enter (its mode is set so if needed).
bool isOwnPrivateLogFolder(const QByteArray& folder)
{
    struct stat info {};
    if (::lstat(folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    // lstat makes a symbolic link fail S_ISDIR; chmod runs only when the permission bits differ
    // from 0700.
    return (info.st_mode & 0777) == 0700 || ::chmod(folder.constData(), 0700) == 0;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

} // namespace

LogFile::LogFile(QString folder, qint64 capacity) : folder_(std::move(folder)), capacity_(capacity) {}

bool LogFile::open()
{
    // The old descriptor is dropped first, so a failed open leaves fd_ invalid and the next append
    // tries again.
    fd_.reset();
    if (!createPrivateFolder(folder_) || !isOwnPrivateLogFolder(QFile::encodeName(folder_)))
        return false;
    // O_NOFOLLOW refuses a link in place of the file; O_APPEND puts each write at the current end
    // even while other processes append.
    UniqueFd file(::open(QFile::encodeName(path()).constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.isValid())
        return false;
    struct stat info {};
    // fstat checks the file actually opened, not whatever the name points to afterwards.
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid())
        return false;
    if ((info.st_mode & 0777) != 0600 && ::fchmod(file.get(), 0600) != 0)
        return false;
    fd_ = std::move(file);
    return true;
}

bool LogFile::stillNamesOpenFile() const
{
    struct stat named {};
    struct stat opened {};
    // False when the name is gone or names another inode, e.g. after another process renamed the
    // file to ".1".
    return ::stat(QFile::encodeName(path()).constData(), &named) == 0 && ::fstat(fd_.get(), &opened) == 0
        && sameFile(named, opened);
}

void LogFile::moveFullFileAside()
{
    // Whoever holds the lock of the full file moves it; the others find, once they have
    // it, that the name is a new file's already.
    while (::flock(fd_.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
    // Checked again after the lock is taken, so only the first holder renames; rename replaces any
    // existing ".1".
    if (stillNamesOpenFile())
        (void)::rename(QFile::encodeName(path()).constData(), QFile::encodeName(previousPath()).constData());
    (void)::flock(fd_.get(), LOCK_UN);
}

namespace {

QByteArray withControlsEscaped(const QByteArray& message)
{
    QByteArray line;
    line.reserve(message.size() + 1);
    for (const char byte : message) {
        const auto code = static_cast<unsigned char>(byte);
        if (byte == '\n')
            line.append("\\n");
        else if (byte == '\r')
            line.append("\\r");
        else if ((code < 0x20 && byte != '\t') || code == 0x7f)
            line.append("\\x").append(QByteArray::number(code, 16).rightJustified(2, '0'));
        else
            line.append(byte);
    }
    return line;
}

} // namespace

bool LogFile::append(QByteArray message)
{
    if (message.endsWith('\n'))
        message.chop(1);
    QByteArray line = withControlsEscaped(message);
    if (line.size() > longestLine)
        line.truncate(longestLine - 1);
    line.append('\n');
    // Another process may have moved the file aside meanwhile (or someone removed it).
    if ((!fd_.isValid() || !stillNamesOpenFile()) && !open())
        return false;
    struct stat info {};
    // An empty file takes even an oversized line rather than rotating again. With capacity
    // 1048576, size 1048000 and a 600-byte line, 1048600 passes the capacity and the file rotates.
    if (::fstat(fd_.get(), &info) == 0 && info.st_size > 0 && info.st_size + line.size() > capacity_) {
        moveFullFileAside();
        if (!open())
            return false;
    }
    qsizetype written = 0;
    while (written < line.size()) {
        // A short write continues from where it stopped; EINTR retries, and an error or zero gives
        // false.
        const ssize_t n = ::write(fd_.get(), line.constData() + written, static_cast<size_t>(line.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

} // namespace kelmar
