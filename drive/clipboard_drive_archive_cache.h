#pragma once

#include "drive/clipboard_drive_backup.h"
#include "history/cloud_clipboard_archive.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QThreadPool;

namespace kelmar {

// The local copy of downloaded and written backup archives, one file per Drive file
// revision, so a backup can be shown again without downloading it. An archive holds
// the whole history in the clear, so each file is sealed with the history cipher (the
// same sealed format as the history's payload files); a file that cannot be opened
// counts as not cached. A file keeps only its newest revision: the cache files of one
// Drive file share a folder named by the file id's digest, and saving a revision
// removes the others there.
//
// Every disk access runs on one worker thread of its own, in the order asked, so a
// removal asked after a save also removes what that save wrote.
class ClipboardDriveArchiveCache final {
public:
    // The cache below the application's data folder.
    static QString standardFolder();

    explicit ClipboardDriveArchiveCache(QString folder = standardFolder());
    ~ClipboardDriveArchiveCache();
    ClipboardDriveArchiveCache(const ClipboardDriveArchiveCache&) = delete;
    ClipboardDriveArchiveCache& operator=(const ClipboardDriveArchiveCache&) = delete;

    const QString& folder() const { return folder_; }

    // The lowercase SHA-256 hex of "id|modifiedTime|size" (absent parts empty) + ".json".
    static QString cacheFileName(const ClipboardDriveBackup& file);
    // Where the revision's sealed copy lives. Touches no disk.
    QString cacheURL(const ClipboardDriveBackup& file) const;

    // Seals the archive bytes into the revision's cache file (0600, atomic, folders
    // 0700) and removes the file's older revisions. Never fails: a copy that cannot be
    // written is simply not cached.
    QCoro::Task<void> saveCachedArchive(QByteArray bytes, ClipboardDriveBackup file);
    // The revision's archive, opened and checked; nothing when it is missing, cannot be
    // opened or is not a valid archive.
    QCoro::Task<std::optional<CloudClipboardArchive>> loadCachedArchive(ClipboardDriveBackup file);
    // Removes every cached archive (after the saves already asked for); returns at once.
    void removeAll();
    // Waits until every disk access asked for so far has finished (tests, shutdown).
    void waitUntilIdle();

private:
    QString folder_;
    std::unique_ptr<QThreadPool> worker_;
};

} // namespace kelmar
