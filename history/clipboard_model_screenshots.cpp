// The screenshot side of the store: the folder watcher's life, the choice of the
// folder, and delivered screenshots put on the clipboard (and captured at once while
// monitoring runs).
#include "history/clipboard_model.h"

#include "history/clipboard_screenshot_preferences.h"
#include "platform/folder_bookmark.h"
#include "platform/localized_text.h"
#include "platform/pasteboard.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

#include <QDir>

namespace kelmar {

void ClipboardModel::updateScreenshotWatcher()
{
    // A new generation makes every delivery of an earlier watcher stale.
    screenshotGeneration_ = QUuid::createUuid();
    if (screenshotWatcher_) {
        screenshotWatcher_->stop();
        screenshotWatcher_.reset();
    }
    UserDefaults& defaults = UserDefaults::standard();
    if (!storageIsReady_ || !Settings::read(defaults, Settings::onboardingCompleted) || !automaticallyCopiesScreenshots_) {
        dropScreenshotFolderFollower();
        return;
    }
    followScreenshotLocationWhileNoFolderIsChosen(defaults);
    // The watcher lives shorter than the store (it is a member and ends first), so its
    // thread may hand deliveries to the store.
    auto receive = [this](const QByteArray& png, const QByteArray& tiff, const QUuid& generation) {
        QMetaObject::invokeMethod(
            this, [this, png, tiff, generation] { receiveScreenshot(png, tiff, generation); },
            Qt::QueuedConnection);
    };
    screenshotWatcher_ = std::make_unique<ClipboardScreenshotWatcher>(
        ClipboardScreenshotPreferences::directory(defaults), std::move(receive));
    screenshotWatcher_->start(screenshotGeneration_);
}

void ClipboardModel::followScreenshotLocationWhileNoFolderIsChosen(const UserDefaults& defaults)
{
    if (!Settings::read(defaults, Settings::screenshotFolderPath).isEmpty())
        return dropScreenshotFolderFollower();
    if (screenshotFolderFollower_)
        return;
    screenshotFolderFollower_ = std::make_unique<ClipboardScreenshotFolderFollower>();
    // Queued: the handler may drop the follower, which must not happen while it signals.
    connect(screenshotFolderFollower_.get(), &ClipboardScreenshotFolderFollower::directoryChanged, this,
            [this] {
                updateScreenshotWatcher();
                // The location shown for "no folder chosen" has changed.
                Q_EMIT screenshotFolderPathChanged();
            },
            Qt::QueuedConnection);
}

void ClipboardModel::dropScreenshotFolderFollower()
{
    screenshotFolderFollower_.reset();
}

void ClipboardModel::receiveScreenshot(const QByteArray& png, const QByteArray& tiff, const QUuid& generation)
{
    // Late deliveries of an earlier watcher, or after the setting was turned off, are dropped.
    if (!automaticallyCopiesScreenshots_ || generation != screenshotGeneration_)
        return;
    PasteboardContent content;
    content.data.emplace_back(QString::fromLatin1(PasteboardType::png), png);
    content.data.emplace_back(QString::fromLatin1(PasteboardType::tiff), tiff);
    content.imageBytes = png;
    pasteboard_.write(content);
    if (timer_)
        checkPasteboard();
}

void ClipboardModel::chooseScreenshotFolder()
{
    ClipboardFolderDialogOptions options;
    options.title = localizedText(QStringLiteral("Screenshot Capture Source"));
    options.message = localizedText(QStringLiteral("Choose the folder where your screenshots are saved."));
    options.startFolder = ClipboardScreenshotPreferences::directory(UserDefaults::standard());
    const std::unique_ptr<ClipboardFolderDialog> dialog = folderDialogFactory_(options);
    if (const auto chosen = dialog->run())
        setScreenshotFolder(*chosen);
}

void ClipboardModel::setScreenshotFolder(const std::optional<QString>& folder)
{
    UserDefaults& defaults = UserDefaults::standard();
    const QString pathKey = QString::fromLatin1(ClipboardScreenshotPreferences::pathKey);
    const QString bookmarkKey = QString::fromLatin1(ClipboardScreenshotPreferences::bookmarkKey);
    if (!folder) {
        defaults.update({{pathKey, std::nullopt}, {bookmarkKey, std::nullopt}});
        setScreenshotFolderPath(QString());
    } else {
        const QString path = QDir::cleanPath(QDir(*folder).absolutePath());
        std::optional<nlohmann::json> bookmark;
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
    folderDialogFactory_ = std::move(factory);
}

} // namespace kelmar
