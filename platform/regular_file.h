#pragma once

#include "platform/expected.h"
#include "platform/unique_fd.h"

#include <QByteArray>

#include <fcntl.h>
#include <sys/stat.h>

namespace kelmar {

// Opens a regular file for reading and nothing else. The name, relative to the open
// folder `folder` (or AT_FDCWD for a path), is first taken as a path handle (O_PATH, the
// last part not followed if it is a link), which opens nothing: no device driver and no
// pipe sees it. Its type and size are checked; only a regular file of at most `limit`
// bytes is then opened for reading, through /proc/self/fd of that handle, so the file read
// is the file checked. Fails with the errno of the step that failed: ELOOP for a link,
// EISDIR for a folder, EINVAL for anything else that is not a regular file (a device, a
// pipe, a socket), EFBIG beyond the limit. `checked`, when given, receives the file's stat.
Expected<UniqueFd, int> openRegularFile(int folder, const QByteArray& name, qint64 limit, struct stat* checked = nullptr);

// The same file read whole, and never beyond `limit` (EFBIG), should it grow meanwhile.
Expected<QByteArray, int> readRegularFile(int folder, const QByteArray& name, qint64 limit,
                                          struct stat* checked = nullptr);

} // namespace kelmar
