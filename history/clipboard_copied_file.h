#pragma once

#include "platform/expected.h"

#include <QByteArray>
#include <QString>

namespace kelmar {

// Reads a file named on the clipboard (a "text/uri-list" of another program, so any path
// at all) up to `limit` bytes. Only a regular file is opened: the path is first taken
// without opening what it names (O_PATH, no link followed), its type checked, and only a
// regular file is then opened for reading, through that handle, so that neither a device
// (opening one may act), a pipe (it may never answer) nor a link is ever opened. The file
// may belong to anyone, who may shorten it meanwhile: it is read with pread, never mapped.
// Fails with the errno of the step that failed: ELOOP for a link, EISDIR for a folder,
// EINVAL for anything else that is not a regular file and for a path that is not absolute
// or holds a zero character, EFBIG beyond the limit.
Expected<QByteArray, int> readCopiedFile(const QString& path, qint64 limit);

} // namespace kelmar
