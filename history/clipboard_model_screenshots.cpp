// The screenshot settings of the store: the choice of the watched folder. The watcher
// itself and its deliveries are the capture's.
#include "history/clipboard_model.h"

#include "history/clipboard_capture.h"
#include "history/clipboard_screenshot_preferences.h"
#include "platform/folder_bookmark.h"
#include "platform/localized_text.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

#include <QDir>
#include <QFileInfo>

namespace kelmar {

void ClipboardModel::updateScreenshotWatcher()
{
    capture_->updateScreenshotWatcher();
}

ClipboardScreenshotWatcher* ClipboardModel::screenshotWatcher() const
{
    return capture_->screenshotWatcher();
}

bool ClipboardModel::screenshotFolderIsMissing() const
{
    // When the capture has a watcher, the watcher answers; otherwise the stored folder setting is
    // checked on disk, and a path that is absent or is not a directory counts as missing.
    if (capture_->screenshotWatcher())
        return capture_->screenshotFolderIsMissing();
    return !QFileInfo(ClipboardScreenshotPreferences::directory(UserDefaults::standard())).isDir();
}

void ClipboardModel::chooseScreenshotFolder()
{
    ClipboardFolderDialogOptions options;
    options.title = localizedText(QStringLiteral("Screenshot Capture Source"));
    options.message = localizedText(QStringLiteral("Choose the folder where your screenshots are saved."));
    options.startFolder = ClipboardScreenshotPreferences::directory(UserDefaults::standard());
    const std::unique_ptr<ClipboardFolderDialog> dialog = folderDialogFactory_(options);
    // The factory may give no dialog, and then nothing is chosen and nothing changes.
    if (!dialog)
        return;
    // A dialog that returns no folder leaves the setting as it was; only setScreenshotFolder with
    // no value clears it.
    if (const auto chosen = dialog->run())
        setScreenshotFolder(*chosen);
}

void ClipboardModel::setScreenshotFolder(const std::optional<QString>& folder)
{
    UserDefaults& defaults = UserDefaults::standard();
    const QString pathKey = Settings::key(Settings::screenshotFolderPath);
    const QString bookmarkKey = Settings::key(Settings::screenshotFolderBookmark);
    // No folder clears the path and the bookmark in one update, and the shown path becomes empty.
    if (!folder) {
        defaults.update({{pathKey, std::nullopt}, {bookmarkKey, std::nullopt}});
        setScreenshotFolderPath(QString());
    } else {
        // A relative choice is made absolute against the current directory and normalized, so
        // "shots/../Pictures/" becomes an absolute path ending in "/Pictures".
        const QString path = QDir::cleanPath(QDir(*folder).absolutePath());
        std::optional<nlohmann::json> bookmark;
        // When no bookmark can be made, the bookmark key is updated with no value, so no bookmark
        // of an earlier folder stays beside the new path.
        if (const auto made = FolderBookmark::make(path))
            bookmark = UserDefaults::encodeData(*made);
        defaults.update({{pathKey, nlohmann::json(path.toStdString())}, {bookmarkKey, bookmark}});
        setScreenshotFolderPath(path);
    }
    updateScreenshotWatcher();
}

void ClipboardModel::setScreenshotFolderPath(const QString& path)
{
    screenshotFolderPath_ = path;
    Q_EMIT screenshotFolderPathChanged();
}

void ClipboardModel::setFolderDialogFactory(ClipboardFolderDialogFactory factory)
{
    // This replaces the dialog maker that chooseScreenshotFolder calls; a factory that returns
    // null makes choosing do nothing.
    folderDialogFactory_ = std::move(factory);
}

} // namespace kelmar
