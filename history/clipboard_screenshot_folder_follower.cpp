/*
 * Tracks the desktop's screenshot location by watching the folders and file it depends on. A burst
 * of changes is left to settle on a single-shot timer before the location is worked out again. The
 * new location is reported with the moment that burst began.
 */
#include "history/clipboard_screenshot_folder_follower.h"

#include "history/clipboard_screenshot_preferences.h"
#include "platform/paths.h"
#include "platform/xdg_user_dirs.h"

#include <QDir>
#include <QFileInfo>

namespace kelmar {

ClipboardScreenshotFolderFollower::ClipboardScreenshotFolderFollower(QObject* parent)
    : QObject(parent), directory_(ClipboardScreenshotPreferences::defaultDirectory())
{
    // Every change restarts this single-shot timer, so recheck runs once, 100 ms after the last
    // change.
    settle_.setSingleShot(true);
    settle_.setInterval(settleMilliseconds);
    connect(&settle_, &QTimer::timeout, this, &ClipboardScreenshotFolderFollower::recheck);
    const auto changed = [this] {
        // Only the first change of a burst finds the timer inactive, so this holds the burst's
        // start.
        if (!settle_.isActive())
            changesBegan_ = std::chrono::system_clock::now();
        settle_.start();
    };
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, changed);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, changed);
    watchTheFoldersThatDecide();
}

void ClipboardScreenshotFolderFollower::watchTheFoldersThatDecide()
{
    // Watches are dropped when their file is replaced or removed: start afresh each time.
    if (const QStringList watched = watcher_.files() + watcher_.directories(); !watched.isEmpty())
        watcher_.removePaths(watched);
    const QString config = configDirectory();
    const QString pictures = QDir::cleanPath(picturesDirectory());
    QStringList paths{config, config + QStringLiteral("/user-dirs.dirs")};
    // While Pictures is missing, the folder above it is watched so that its creation is seen.
    if (QFileInfo(pictures).isDir())
        paths.append(pictures);
    else
        paths.append(QFileInfo(pictures).path());
    // Only paths that exist are added.
    for (const QString& path : std::as_const(paths))
        if (QFileInfo::exists(path))
            watcher_.addPath(path);
}

void ClipboardScreenshotFolderFollower::recheck()
{
    // The watches are renewed before the location is worked out.
    watchTheFoldersThatDecide();
    const QString now = ClipboardScreenshotPreferences::defaultDirectory();
    if (now == directory_)
        return;
    directory_ = now;
    // The move is dated from the start of the burst that caused it.
    movedSince_ = changesBegan_;
    Q_EMIT directoryChanged(directory_);
}

} // namespace kelmar

#include "moc_clipboard_screenshot_folder_follower.cpp"
