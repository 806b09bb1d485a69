#pragma once

#include "platform/settings_registry.h"

#include <QString>

namespace kelmar {

class UserDefaults;

// Which folder the screenshot watcher watches; the settings and the first-run guide
// show the same folder.
//
// 1. The folder the user chose: "clipboard.screenshotFolder.path" holds its path and
//    "clipboard.screenshotFolder.bookmark" what finds it again (platform/folder_bookmark.h).
//    The bookmark's folder is used when it still resolves, else the stored path.
// 2. Else the desktop's screenshot location (defaultDirectory()).
//
// The desktop's screenshot location: the Linux desktops save screenshots into the
// "Screenshots" folder of the user's Pictures folder (XDG_PICTURES_DIR of
// ~/.config/user-dirs.dirs, as `xdg-user-dir PICTURES` says, else ~/Pictures), which
// GNOME makes with the first screenshot; some tools (older Spectacle, xfce4-screenshooter)
// save into the Pictures folder itself. So it is
//    <Pictures>/Screenshots   when that folder exists,
//    else <Pictures>          when that folder exists,
//    else <Pictures>/Screenshots, which the watcher waits for until it appears.
// (The Desktop, which a fresh account often lacks, is never the default.)
struct ClipboardScreenshotPreferences final {

    // The desktop's screenshot location, as a clean absolute path.
    static QString defaultDirectory();
    // The watched folder, as a clean absolute path.
    static QString directory(const UserDefaults& defaults);
};

} // namespace kelmar
