// The choice of the screenshot folder: asked of the user in a folder dialog or set
// directly, stored with a bookmark, and shown to the settings. The watcher itself and
// its deliveries are in clipboard_screenshot_capture.cpp.
#include "history/clipboard_capture.h"

#include "history/clipboard_screenshot_preferences.h"
#include "platform/folder_bookmark.h"
#include "platform/localized_text.h"
#include "platform/user_defaults.h"

#include <QDir>
#include <QFileInfo>

#include <nlohmann/json.hpp>

namespace kelmar {

// With a watcher running, the flag that the watcher's waiting callback keeps up to date is
// returned. With no watcher, the folder is checked on disk at this moment.
bool ClipboardCapture::screenshotFolderIsMissing() const
{
    if (screenshotWatcher_)
        return screenshotFolderIsMissing_;
    return !QFileInfo(ClipboardScreenshotPreferences::directory(UserDefaults::standard())).isDir();
}

QString ClipboardCapture::missingScreenshotFolderNote()
{
    return KELMAR_TEXT("This folder does not exist yet. Screenshots are copied from it once it is created.");
}

void ClipboardCapture::chooseScreenshotFolder(QObject* requester)
{
    ClipboardFolderDialogOptions options;
    options.requester = requester;
    options.title = localizedText(QStringLiteral("Screenshot Capture Source"));
    options.message = localizedText(QStringLiteral("Choose the folder where your screenshots are saved."));
    options.startFolder = ClipboardScreenshotPreferences::directory(UserDefaults::standard());
    // The factory may give no dialog. A run that yields no folder leaves the stored choice as it
    // was.
    const std::unique_ptr<ClipboardFolderDialog> dialog = folderDialogFactory_(options);
    if (!dialog)
        return;
    if (const auto chosen = dialog->run())
        setScreenshotFolder(*chosen);
}

void ClipboardCapture::setScreenshotFolder(const std::optional<QString>& folder)
{
    UserDefaults& defaults = UserDefaults::standard();
    const QString pathKey = Settings::key(Settings::screenshotFolderPath);
    const QString bookmarkKey = Settings::key(Settings::screenshotFolderBookmark);
    // An empty choice clears both keys. directory() then falls back to the desktop's screenshot
    // location, and the shown path becomes empty.
    if (!folder) {
        defaults.update({{pathKey, std::nullopt}, {bookmarkKey, std::nullopt}});
        setScreenshotFolderPath(QString());
    } else {
        // The stored path is absolute and clean: "/home/u/Pictures/./Shots/" becomes
        // "/home/u/Pictures/Shots".
        const QString path = QDir::cleanPath(QDir(*folder).absolutePath());
        std::optional<nlohmann::json> bookmark;
        // When no bookmark can be made, the bookmark key is written empty in the same update.
        // directory() then uses the stored path.
        if (const auto made = FolderBookmark::make(path))
            bookmark = UserDefaults::encodeData(*made);
        defaults.update({{pathKey, nlohmann::json(path.toStdString())}, {bookmarkKey, bookmark}});
        setScreenshotFolderPath(path);
    }
    // The watcher is restarted on the new folder with no earlier moment, so the files already
    // there are never delivered.
    updateScreenshotWatcher();
}

void ClipboardCapture::setScreenshotFolderPath(const QString& path)
{
    screenshotFolderPath_ = path;
    // The signal is emitted even when the path did not change.
    Q_EMIT screenshotFolderPathChanged();
}

void ClipboardCapture::setFolderDialogFactory(ClipboardFolderDialogFactory factory)
{
    folderDialogFactory_ = std::move(factory);
}

} // namespace kelmar
