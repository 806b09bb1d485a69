#pragma once

#include <QByteArray>
#include <QString>

namespace kelmar::testing {

// Writes a whole file for a test, making its folder first; a failure fails the test.
void writeTestFile(const QString& path, const QByteArray& bytes);

// A whole file's bytes; empty when it cannot be read.
QByteArray testFileContents(const QString& path);

// The permission bits of a file or folder (0777 mask); -1 when it does not exist.
int fileModeOf(const QString& path);

} // namespace kelmar::testing
