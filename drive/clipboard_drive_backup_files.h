#pragma once

#include "drive/clipboard_drive_archive_cache.h"
#include "drive/clipboard_drive_backup.h"
#include "drive/clipboard_drive_delta_files.h"
#include "drive/clipboard_drive_environment.h"
#include "drive/sync_error.h"
#include "history/cloud_clipboard_archive.h"
#include "platform/expected.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stop_token>

namespace kelmar {

class ClipboardDriveConnection;

// The archive this process last downloaded, opened or wrote, with the Drive file
// revision it belongs to.
struct CachedDriveArchive final {
    ClipboardDriveBackup file;
    CloudClipboardArchive archive;
};

// What this process knows of the connected account's backup files on Drive: the
// archives last listed (the main archive and dated backups), the delta files and the
// deletions file beside the main archive, and the copies of archives kept here, in
// memory and sealed on disk. Everything belongs to the connected account: it goes when
// the account is left (the disk copies when disconnecting).
//
// Each operation takes the stop token of the connection it started under.
class ClipboardDriveBackupFiles final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<kelmar::ClipboardDriveBackup> backups READ backups NOTIFY backupsChanged)
    Q_PROPERTY(qint64 deltaStorageBytes READ deltaStorageBytes NOTIFY deltaStorageBytesChanged)

public:
    ClipboardDriveBackupFiles(const ClipboardDriveEnvironment& environment, ClipboardDriveConnection& connection,
                              QObject* parent = nullptr);

    // The archive files (main archive and snapshots) last listed on Drive, newest first.
    const QList<ClipboardDriveBackup>& backups() const { return backups_; }
    // Total size of the delta files and the deletions file in the last listing.
    qint64 deltaStorageBytes() const { return deltaStorageBytes_; }
    // The delta files, deletions file and delta records known for the connected account.
    ClipboardDriveDeltaFiles& deltaFiles() { return deltaFiles_; }
    const ClipboardDriveDeltaFiles& deltaFiles() const { return deltaFiles_; }
    // The main archive in memory, as last downloaded, opened or written.
    const std::optional<CachedDriveArchive>& cachedArchive() const { return cachedArchive_; }
    // Whether the backup's revision is the one held in memory.
    bool hasCachedBackup(const ClipboardDriveBackup& backup) const;
    // The sealed disk copies of downloaded archives.
    ClipboardDriveArchiveCache& archiveCache() { return archiveCache_; }

    // Lists the archives again and publishes them.
    QCoro::Task<Expected<void, SyncError>> refreshBackupList(std::stop_token stop);
    // Takes a backup moved to the trash off the list and out of memory.
    void forgetBackup(const ClipboardDriveBackup& backup);

    // Delta files and the deletions file; listing again republishes deltaStorageBytes.
    QCoro::Task<Expected<void, SyncError>> refreshDeltaFiles(std::stop_token stop);
    QCoro::Task<Expected<QSet<QUuid>, SyncError>> loadDeltaDeletedIDs(std::stop_token stop);
    QCoro::Task<Expected<void, SyncError>> saveDeltaDeletedIDs(QSet<QUuid> ids, std::stop_token stop);
    // Downloads the delta records not known yet and republishes deltaStorageBytes
    // (unless the connection ended meanwhile); the item files it could not load.
    QCoro::Task<Expected<ClipboardDriveDeltaFiles::UnloadedFiles, SyncError>> loadMissingDeltaRecords(std::stop_token stop);
    // Forgets the delta files (they went to the trash with the main archive).
    void forgetDeltaFiles();

    // A backup file downloaded (within the largest backup file's size) and checked
    // (decoded off the GUI thread), with its bytes; an empty answer counts as an invalid
    // backup.
    struct DownloadedArchive final {
        QByteArray bytes;
        CloudClipboardArchive archive;
    };
    QCoro::Task<Expected<DownloadedArchive, SyncError>> downloadArchive(ClipboardDriveBackup file, std::stop_token stop);
    // The main archive of this revision: from memory, from the disk cache, or (when
    // `download` is set) downloaded and cached; nothing when it is in neither cache and
    // may not be downloaded. A revision this version cannot read is recorded so (see
    // readableMainArchives) and fails the call without being downloaded again.
    QCoro::Task<Expected<std::optional<CloudClipboardArchive>, SyncError>>
    mainArchiveOf(ClipboardDriveBackup main, bool download, std::stop_token stop);

    // "The" main archive and "the" deletions file follow one rule wherever they are read,
    // as item files do: every live file of that name is part of the backup; one this
    // version cannot read (damaged, cut, a later format) stays on Drive as it is, is named
    // once and is skipped until its content changes, and never stops the rest. Of the
    // others the one with the lowest id is written to. These are the main archives of a
    // listing not found unreadable, lowest id first.
    QList<ClipboardDriveBackup> readableMainArchives(const QList<ClipboardDriveBackup>& listing) const;
    // A status with the backup files that could not be loaded: the given ones (failed
    // downloads whose record is still unknown, and unreadable files) and every file found
    // unreadable since a status last named them; each is named once.
    QString withUnloadedFiles(const QString& status, const ClipboardDriveDeltaFiles::UnloadedFiles& unloaded);

    // Only while connected: a round still running after disconnecting keeps nothing.
    void setCachedArchive(std::optional<CachedDriveArchive> value);
    // Keeps a sealed disk copy of an archive for the file's revision; never fails.
    QCoro::Task<void> saveCachedArchive(QByteArray bytes, ClipboardDriveBackup file);
    // Forgets the main archive in memory and on disk (the main backup was deleted).
    void forgetCachedArchives();

Q_SIGNALS:
    void backupsChanged();
    void deltaStorageBytesChanged();

private:
    // Empties every cache of the account that was connected (a new sign-in,
    // disconnecting: then the disk copies too, as they hold the whole history).
    void forgetAccount(bool withDiskCopies);
    void setBackups(QList<ClipboardDriveBackup> value);
    void setDeltaStorageBytes(qint64 value);

    ClipboardDriveConnection& connection_;
    QList<ClipboardDriveBackup> backups_;
    qint64 deltaStorageBytes_ = 0;
    std::optional<CachedDriveArchive> cachedArchive_;
    ClipboardDriveArchiveCache archiveCache_;
    ClipboardDriveDeltaFiles deltaFiles_;
};

} // namespace kelmar
