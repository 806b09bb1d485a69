#pragma once

#include "platform/durable_file.h"
#include "platform/expected.h"

#include <QByteArray>
#include <QString>

namespace kelmar {

// Each byte as two lower-case hexadecimal digits, joined without separators.
QString lowerHexText(const QByteArray& bytes);

// The SHA-256 of a file's content (32 bytes), read in pieces of at most 1 MiB so that
// a large file never has to fit in memory. With followLinks false a symbolic link
// fails with ELOOP instead of being read through.
Expected<QByteArray, FileError> sha256OfFile(const QString& path, bool followLinks = true);

// The SHA-256 of everything left to read from an open file; fails with the read's errno.
Expected<QByteArray, int> sha256OfOpenFile(int fd);

} // namespace kelmar
