/*
 * Reads a FileStamp from stat, which follows symbolic links; any stat failure yields no stamp.
 */
#include "platform/file_stamp.h"

#include <QFile>

#include <sys/stat.h>

namespace kelmar {

std::optional<FileStamp> fileStampOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    // Seconds and nanoseconds join into one count: 2 s and 5 ns give 2000000005.
    return FileStamp{static_cast<quint64>(info.st_dev), static_cast<quint64>(info.st_ino), S_ISREG(info.st_mode),
                     static_cast<qint64>(info.st_size),
                     static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

} // namespace kelmar
