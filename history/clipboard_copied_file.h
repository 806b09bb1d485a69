#pragma once

#include "platform/expected.h"
#include "platform/regular_file_read.h"

#include <QByteArray>
#include <QString>

namespace kelmar {

// Opens a file named on the clipboard (a "text/uri-list" of another program, so any path
// at all) as openRegularFile() opens any file someone else names: only a regular file of
// at most `limit` bytes, never a device, a pipe or a link. The file may belong to anyone,
// who may shorten it meanwhile: it is read with pread, never mapped. Fails with the errno
// of the step that failed: ELOOP for a link, EISDIR for a folder, EINVAL for anything else
// that is not a regular file and for a path that is not absolute or holds a zero
// character, EFBIG beyond the limit.
Expected<RegularFile, int> openCopiedFile(const QString& path, qint64 limit);
// Opens and reads it.
Expected<QByteArray, int> readCopiedFile(const QString& path, qint64 limit);

} // namespace kelmar
