#pragma once

#include <QString>

namespace kelmar {

// The user's Pictures and Desktop folders as the xdg-user-dirs tool records them in
// $XDG_CONFIG_HOME/user-dirs.dirs (lines such as XDG_PICTURES_DIR="$HOME/Pictures"),
// read afresh on each call through QStandardPaths. On top of Qt's reading: the tool's
// escapes (\" and \\) are undone, and a value that is not an absolute path (starting with
// "/", holding no zero character), or that is the home folder itself (how the tool records
// a folder the user switched off), means the usual folder below the home folder. Results
// are clean paths.

// The Pictures folder: XDG_PICTURES_DIR, else ~/Pictures.
QString picturesDirectory();
// The Desktop folder: XDG_DESKTOP_DIR, else ~/Desktop.
QString desktopDirectory();

// The folder a value recorded in user-dirs.dirs names, as Qt hands it over (escapes still
// in), or `home` + "/" + `usualName` when it names none.
QString userFolderOfRecordedValue(const QString& recorded, const QString& home, const QString& usualName);

} // namespace kelmar
