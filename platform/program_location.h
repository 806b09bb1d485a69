#pragma once

#include "platform/expected.h"

#include <QString>

#include <optional>

namespace kelmar {

// Checks on where the program lives before the desktop is pointed at it (the desktop
// entry, the URL handler, the login item): whoever can change a folder on that path can
// put their own program in its place and have it started as this user.
namespace ProgramLocation {

// The first file or folder on the path, as written and as resolved through links, that
// another user could change: missing, owned by someone other than this user or root, or
// writable by its group or others (a folder with the sticky bit, such as /tmp, excepted:
// there only an entry's owner may move it). Nothing when every one is safe.
std::optional<QString> changeableByOthers(const QString& programPath);

// A path that starts the program and holds no "%": the program's own path, or a link to
// it named after it in linkFolder (a private folder, made when missing). GLib looks an
// Exec program up before it undoes the "%%" escape, so it never finds an escaped path.
// The error is a sentence for the log.
Expected<QString, QString> pathWithoutPercent(const QString& programPath, const QString& linkFolder);

} // namespace ProgramLocation
} // namespace kelmar
