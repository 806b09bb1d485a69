#pragma once

#include "platform/durable_file.h"
#include "platform/expected.h"

#include <QString>

namespace kelmar {

// Copies a folder tree to a destination that must not exist yet: folders, regular files
// with their permission bits, and symbolic links as links (never followed). Set-id and
// sticky bits are not copied. Other kinds of entries (devices, sockets, pipes) fail the
// copy. Every file and folder written is flushed to disk, and so is the destination's
// parent folder, before the call returns: a copy that succeeded survives a power loss.
// A failed copy may leave a partial destination behind.
Expected<void, FileError> copyTreeDurably(const QString& source, const QString& destination);

} // namespace kelmar
