/*
 * Works out the watched screenshot folder. A chosen folder is found through its bookmark, else
 * through its stored path. With no folder chosen, the desktop location is derived from the
 * Pictures folder.
 */
#include "history/clipboard_screenshot_preferences.h"

#include "platform/folder_bookmark.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"
#include "platform/xdg_user_dirs.h"

#include <QDir>
#include <QFileInfo>

namespace kelmar {

QString ClipboardScreenshotPreferences::defaultDirectory()
{
    const QString pictures = QDir::cleanPath(picturesDirectory());
    const QString screenshots = pictures + QStringLiteral("/Screenshots");
    // Example: with ~/Pictures present but no Screenshots in it, ~/Pictures is returned.
    if (QFileInfo(screenshots).isDir())
        return screenshots;
    if (QFileInfo(pictures).isDir())
        return pictures;
    return screenshots;
}

QString ClipboardScreenshotPreferences::directory(const UserDefaults& defaults)
{
    const QString path = Settings::read(defaults, Settings::screenshotFolderPath);
    if (path.isEmpty())
        return defaultDirectory();
    // An unreadable or unresolvable bookmark falls through to the stored path.
    if (const auto bookmark = Settings::readData(defaults, Settings::screenshotFolderBookmark))
        if (const auto resolved = FolderBookmark::resolve(*bookmark))
            return resolved->path;
    return QDir::cleanPath(QDir(path).absolutePath());
}

} // namespace kelmar
