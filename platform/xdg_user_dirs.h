#pragma once

#include <QString>

#include <optional>

namespace kelmar {

// The user's well-known folders as the xdg-user-dirs tool records them in
// $XDG_CONFIG_HOME/user-dirs.dirs: lines such as
//   XDG_PICTURES_DIR="$HOME/Pictures"
// where the value is "$HOME/…" or an absolute path in double quotes.
//
// userDirectory("PICTURES") is the folder of XDG_PICTURES_DIR, cleaned; none when
// the file does not name it, names it in another form, or names the home folder
// itself (which is how the tool records a folder the user switched off).
std::optional<QString> userDirectory(const QString& name);

// The Pictures folder: XDG_PICTURES_DIR, else ~/Pictures.
QString picturesDirectory();
// The Desktop folder: XDG_DESKTOP_DIR, else ~/Desktop.
QString desktopDirectory();

} // namespace kelmar
