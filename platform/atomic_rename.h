#pragma once

#include "platform/expected.h"
#include "platform/posix_error.h"

#include <QString>

namespace kelmar {

// Swaps two folders in one atomic step (renameat2 with RENAME_EXCHANGE): afterwards each
// path names what the other named before. Both paths must name real folders, not links
// or files (the kernel would swap a folder with a file without complaint); otherwise the
// call fails with ENOTDIR (or ENOENT) and touches neither.
Expected<void, PosixError> exchangeFolders(const QString& first, const QString& second);

// Renames without ever replacing: fails with EEXIST when the destination exists
// (renameat2 with RENAME_NOREPLACE).
Expected<void, PosixError> renameWithoutReplacing(const QString& from, const QString& to);

// Whether anything (also a dangling link) exists at the path.
bool pathEntryExists(const QString& path);

} // namespace kelmar
