#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kelmar {

// Where the program's read-only resources live (translation tables, the message audit
// file, icons, artwork), in the order they are searched:
//  1. beside the running program: the application folder keeps the bundle layout
//     "Kelmar Clipboard.app/Contents/MacOS/<program>" with "Contents/Resources/" next
//     to it, so this is "<folder of the executable>/../Resources";
//  2. the source tree's resources folder compiled into development builds and tests.
// Folders that do not exist are left out; they are looked for once while the program's
// folder stays the same.
QStringList resourceDirectories();
// The same for a program in the given folder.
QStringList resourceDirectories(const QString& programFolder);

// The absolute path of a file or folder given relative to the resources folder
// (e.g. "lproj/de.lproj" or "icons/photo.fill.svg"): the first existing match in the
// order above, or nothing. Paths that climb out of the resources folder ("..",
// absolute paths) are refused.
std::optional<QString> resourcePath(const QString& relativePath);
// The same, searching the given folders in order.
std::optional<QString> resourcePath(const QString& relativePath, const QStringList& folders);

} // namespace kelmar
