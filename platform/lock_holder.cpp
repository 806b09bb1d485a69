#include "platform/lock_holder.h"

#include "platform/durable_file.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace kelmar {

std::optional<pid_t> exclusiveLockHolder(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    // The kernel writes the device as hexadecimal major:minor and the inode in decimal.
    const QByteArray file = QByteArray::number(::major(info.st_dev), 16).rightJustified(2, '0') + ':'
        + QByteArray::number(::minor(info.st_dev), 16).rightJustified(2, '0') + ':'
        + QByteArray::number(static_cast<qulonglong>(info.st_ino));

    const auto locks = readWholeFile(QStringLiteral("/proc/locks"));
    if (!locks)
        return std::nullopt;
    // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:10954289 0 EOF"; waiters carry "->" after the
    // number and hold nothing.
    for (const QByteArray& line : locks->split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields[1] != "FLOCK" || fields[3] != "WRITE" || fields[5] != file)
            continue;
        bool ok = false;
        const int pid = fields[4].toInt(&ok);
        if (ok && pid > 0)
            return static_cast<pid_t>(pid);
    }
    return std::nullopt;
}

} // namespace kelmar
