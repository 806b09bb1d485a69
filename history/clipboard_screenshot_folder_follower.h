#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

namespace kelmar {

// Follows the desktop's screenshot location (ClipboardScreenshotPreferences::
// defaultDirectory()) while the program runs. The location depends on which folders
// exist and on user-dirs.dirs, and both change under a running program: GNOME makes
// ~/Pictures/Screenshots with the first screenshot, and the xdg-user-dirs tool rewrites
// user-dirs.dirs when the user renames a folder. So this watches (with inotify) the
// configuration folder and user-dirs.dirs, the Pictures folder, and the folder that
// would hold the Pictures folder while it does not exist; after a burst of changes has
// settled it works the location out again and reports it when it moved.
class ClipboardScreenshotFolderFollower final : public QObject {
    Q_OBJECT

public:
    // Changes are looked at once they have been quiet this long.
    static constexpr int settleMilliseconds = 100;

    explicit ClipboardScreenshotFolderFollower(QObject* parent = nullptr);

    // The location as last worked out.
    QString directory() const { return directory_; }
    // When the changes that moved it began: a screenshot saved in the new location since
    // then is new there (GNOME makes its folder and saves the first screenshot at once).
    std::chrono::system_clock::time_point movedSince() const { return movedSince_; }

Q_SIGNALS:
    void directoryChanged(const QString& directory);

private:
    void watchTheFoldersThatDecide();
    void recheck();

    QFileSystemWatcher watcher_;
    QTimer settle_;
    QString directory_;
    std::chrono::system_clock::time_point changesBegan_;
    std::chrono::system_clock::time_point movedSince_;
};

} // namespace kelmar
