#pragma once

#include "platform/expected.h"
#include "platform/unique_fd.h"

#include <QByteArray>

#include <sys/types.h>

namespace kelmar {

// A regular file opened for reading, and what it was when it was opened.
struct RegularFile final {
    UniqueFd fd;
    qint64 size = 0;
    dev_t device = 0;
    ino_t inode = 0;
};

// The one rule for reading a file that someone else names or makes (a file a copy names,
// a file in the screenshot folder, a file of an application folder not yet checked):
// the name is first taken without opening what it names (O_PATH, no link followed), the
// opened entry's type and size are checked, and only a regular file within `limit` bytes
// is then opened for reading, through that handle, so that neither a device (opening
// one may act), a pipe (it may never answer) nor a link is ever opened, and the file read
// is the file checked. `name` is taken relative to the folder descriptor `folder`, or as
// a path from AT_FDCWD. Fails with the errno of the step that failed: ELOOP for a link,
// EISDIR for a folder, EINVAL for anything else that is not a regular file, EFBIG when
// the file is larger than `limit`.
Expected<RegularFile, int> openRegularFile(int folder, const QByteArray& name, qint64 limit);

// Reads an opened regular file from its start, never more than the size it had when it
// was opened (the buffer is that size, at most its limit): a file someone shortens
// meanwhile gives what is there, one that grows meanwhile its first part. It is read
// with pread, never mapped: its owner may truncate it.
Expected<QByteArray, int> readRegularFile(const RegularFile& file);

// Both steps.
Expected<QByteArray, int> readRegularFile(int folder, const QByteArray& name, qint64 limit);

} // namespace kelmar
