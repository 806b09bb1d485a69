// Screenshots as copies: the folder watcher's life and the screenshots it delivers,
// put on the clipboard (and captured at once while the clipboard is watched).
#include "history/clipboard_capture.h"

#include "history/clipboard_model.h"
#include "history/clipboard_screenshot_preferences.h"
#include "platform/pasteboard.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

#include <QFileInfo>

namespace kelmar {

void ClipboardCapture::updateScreenshotWatcher()
{
    startScreenshotWatcher(std::nullopt);
}

void ClipboardCapture::startScreenshotWatcher(std::optional<ClipboardScreenshotWatcher::WallClock::time_point> newSince)
{
    // A new generation makes every delivery of an earlier watcher stale.
    screenshotGeneration_ = QUuid::createUuid();
    if (screenshotWatcher_) {
        screenshotWatcher_->stop();
        screenshotWatcher_.reset();
    }
    UserDefaults& defaults = UserDefaults::standard();
    if (!model_.acceptsCopies() || !Settings::read(defaults, Settings::onboardingCompleted) ||
        !Settings::read(defaults, Settings::automaticallyCopiesScreenshots)) {
        screenshotFolderFollower_.reset();
        return;
    }
    followScreenshotLocationWhileNoFolderIsChosen(defaults);
    // The watcher lives shorter than the capture (it is a member and ends first), so its
    // thread may hand deliveries to the capture.
    auto receive = [this](const ClipboardScreenshot& screenshot, const QUuid& generation) {
        QMetaObject::invokeMethod(
            this, [this, screenshot, generation] { receiveScreenshot(screenshot, generation); }, Qt::QueuedConnection);
    };
    const QString folder = ClipboardScreenshotPreferences::directory(defaults);
    const QUuid generation = screenshotGeneration_;
    auto waiting = [this, generation](bool missing) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, missing] {
                if (generation != screenshotGeneration_ || missing == screenshotFolderIsMissing_)
                    return;
                screenshotFolderIsMissing_ = missing;
                // The settings say whether the folder exists.
                Q_EMIT screenshotFolderPathChanged();
            },
            Qt::QueuedConnection);
    };
    screenshotFolderIsMissing_ = !QFileInfo(folder).isDir();
    screenshotWatcher_ = std::make_unique<ClipboardScreenshotWatcher>(folder, std::move(receive), std::move(waiting));
    screenshotWatcher_->start(screenshotGeneration_, newSince);
}

void ClipboardCapture::followScreenshotLocationWhileNoFolderIsChosen(const UserDefaults& defaults)
{
    if (!Settings::read(defaults, Settings::screenshotFolderPath).isEmpty()) {
        screenshotFolderFollower_.reset();
        return;
    }
    if (screenshotFolderFollower_)
        return;
    screenshotFolderFollower_ = std::make_unique<ClipboardScreenshotFolderFollower>();
    // Queued: the handler may drop the follower, which must not happen while it signals.
    connect(screenshotFolderFollower_.get(), &ClipboardScreenshotFolderFollower::directoryChanged, this,
            [this] {
                if (!screenshotFolderFollower_)
                    return;
                // What was saved there while the move was being noticed is new there.
                startScreenshotWatcher(screenshotFolderFollower_->movedSince());
                // The location shown for "no folder chosen" has changed.
                Q_EMIT screenshotFolderPathChanged();
            },
            Qt::QueuedConnection);
}

void ClipboardCapture::receiveScreenshot(const ClipboardScreenshot& screenshot, const QUuid& generation)
{
    // Late deliveries of an earlier watcher, or after the setting was turned off, are dropped.
    if (!Settings::read(UserDefaults::standard(), Settings::automaticallyCopiesScreenshots) || generation != screenshotGeneration_)
        return;
    PasteboardContent content;
    content.data.emplace_back(QString::fromLatin1(PasteboardType::png), screenshot.png);
    // A large picture is offered as PNG alone: as a bitmap the clipboard would hold it
    // uncompressed for as long as it is ours. A small one is offered with the bitmap the
    // watcher decoded, which is not decoded again.
    if (!screenshot.tiff.isEmpty())
        content.data.emplace_back(QString::fromLatin1(PasteboardType::tiff), screenshot.tiff);
    if (!screenshot.bitmap.isNull())
        content.image = screenshot.bitmap;
    pasteboard_.write(content);
    if (timer_)
        checkPasteboard();
}

} // namespace kelmar
