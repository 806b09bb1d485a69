#include "history/clipboard_copied_file.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>

namespace kelmar {

Expected<RegularFile, int> openCopiedFile(const QString& path, qint64 limit)
{
    // A relative path would be looked up from wherever the program runs, and one holding a
    // zero character would be read only up to it: either names another file.
    if (!path.startsWith(u'/') || path.contains(QChar(u'\0')))
        return unexpected(EINVAL);
    return openRegularFile(AT_FDCWD, QFile::encodeName(path), limit);
}

Expected<QByteArray, int> readCopiedFile(const QString& path, qint64 limit)
{
    auto file = openCopiedFile(path, limit);
    if (!file)
        return unexpected(file.error());
    return readRegularFile(*file);
}

} // namespace kelmar
