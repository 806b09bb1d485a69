// The connected account's backup files: the listing, the delta files and deletions
// file, and the archive copies in memory and on disk.
#include "drive/clipboard_drive_backup_files.h"

#include "drive/clipboard_drive_connection.h"
#include "drive/clipboard_drive_upload_policy.h"
#include "drive/drive_file_client.h"
#include "platform/message_format.h"

#include <QPointer>

namespace kelmar {

// An empty archiveCacheFolder in the environment selects the standard cache folder.
ClipboardDriveBackupFiles::ClipboardDriveBackupFiles(const ClipboardDriveEnvironment& environment,
                                                     ClipboardDriveConnection& connection, QObject* parent)
    : QObject(parent), connection_(connection),
      archiveCache_(environment.archiveCacheFolder.isEmpty() ? ClipboardDriveArchiveCache::standardFolder()
                                                             : environment.archiveCacheFolder)
{
    // accountLeft's flag decides the disk copies: when it is set, forgetAccount also wipes the
    // sealed archives, otherwise only the memory state and lists go.
    QObject::connect(&connection_, &ClipboardDriveConnection::accountLeft, this,
                     [this](bool disconnected) { forgetAccount(disconnected); });
}

bool ClipboardDriveBackupFiles::hasCachedBackup(const ClipboardDriveBackup& backup) const
{
    // An empty memory cache never matches; otherwise matches decides whether the held revision is
    // this backup's.
    return cachedArchive_ && ClipboardDriveDeltaFiles::matches(cachedArchive_->file, backup);
}

QCoro::Task<Expected<void, SyncError>> ClipboardDriveBackupFiles::refreshBackupList(std::stop_token stop)
{
    // The object may be destroyed while suspended, so after each await it is touched only while
    // self still points to it.
    QPointer<ClipboardDriveBackupFiles> self(this);
    DriveFileClient client = connection_.driveClient(stop);
    auto listing = client.listBackups();
    auto listed = co_await std::move(listing);
    if (!listed)
        co_return unexpected(listed.error());
    // A failed listing is returned even after a stop, but a result is published only for a live
    // object and an unstopped connection, so a listing from a left account cannot refill the
    // cleared list.
    if (self && !stop.stop_requested())
        setBackups(std::move(*listed));
    co_return {};
}

void ClipboardDriveBackupFiles::forgetBackup(const ClipboardDriveBackup& backup)
{
    // Filtering a copy lets setBackups compare and emit backupsChanged only when an entry with
    // that id was actually removed.
    QList<ClipboardDriveBackup> remaining = backups_;
    remaining.removeIf([&backup](const ClipboardDriveBackup& entry) { return entry.id == backup.id; });
    setBackups(std::move(remaining));
    // Only the in-memory copy of that same file id is dropped; the disk cache is left as it is.
    if (cachedArchive_ && cachedArchive_->file.id == backup.id)
        cachedArchive_.reset();
}

void ClipboardDriveBackupFiles::forgetCachedArchives()
{
    cachedArchive_.reset();
    archiveCache_.removeAll();
}

void ClipboardDriveBackupFiles::forgetDeltaFiles()
{
    deltaFiles_.clear();
    // Publishing zero here emits deltaStorageBytesChanged only if a nonzero total was shown.
    setDeltaStorageBytes(0);
}

void ClipboardDriveBackupFiles::forgetAccount(bool withDiskCopies)
{
    cachedArchive_.reset();
    forgetDeltaFiles();
    // What the backup screen shows belongs to the account too: after signing in to
    // another one, deleting a shown item would write into the new account's backup.
    setBackups({});
    if (withDiskCopies)
        archiveCache_.removeAll();
}

QCoro::Task<Expected<void, SyncError>> ClipboardDriveBackupFiles::refreshDeltaFiles(std::stop_token stop)
{
    QPointer<ClipboardDriveBackupFiles> self(this);
    DriveFileClient client = connection_.driveClient(stop);
    auto refreshing = deltaFiles_.refresh(client);
    auto refreshed = co_await std::move(refreshing);
    // The storage total is republished only on success; an error passes through unchanged.
    if (self && refreshed)
        setDeltaStorageBytes(deltaFiles_.deltaStorageBytes());
    co_return refreshed;
}

QCoro::Task<Expected<QSet<QUuid>, SyncError>> ClipboardDriveBackupFiles::loadDeltaDeletedIDs(std::stop_token stop)
{
    DriveFileClient client = connection_.driveClient(stop);
    // A thin wrapper: the client carries the caller's stop token into deltaFiles_.
    auto loading = deltaFiles_.loadDeletedIDs(client);
    co_return co_await std::move(loading);
}

QCoro::Task<Expected<void, SyncError>> ClipboardDriveBackupFiles::saveDeltaDeletedIDs(QSet<QUuid> ids, std::stop_token stop)
{
    DriveFileClient client = connection_.driveClient(stop);
    auto saving = deltaFiles_.saveDeletedIDs(client, std::move(ids));
    co_return co_await std::move(saving);
}

QCoro::Task<Expected<ClipboardDriveDeltaFiles::UnloadedFiles, SyncError>>
ClipboardDriveBackupFiles::loadMissingDeltaRecords(std::stop_token stop)
{
    QPointer<ClipboardDriveBackupFiles> self(this);
    DriveFileClient client = connection_.driveClient(stop);
    auto loading = deltaFiles_.loadMissingRecords(client);
    auto loaded = co_await std::move(loading);
    // After a stop, loaded is still returned, but nothing is published and the found-unreadable
    // files stay queued for a later status.
    if (self && !stop.stop_requested()) {
        setDeltaStorageBytes(deltaFiles_.deltaStorageBytes());
        // Backup files found unreadable on the way (the deletions file, a main archive)
        // are named with the item files.
        if (loaded) {
            ClipboardDriveDeltaFiles::UnloadedFiles found;
            // takeFoundUnreadable drains the queue, so each such file is reported once.
            found.unreadable = deltaFiles_.takeFoundUnreadable();
            loaded->add(found);
        }
    }
    co_return loaded;
}

QCoro::Task<Expected<ClipboardDriveBackupFiles::DownloadedArchive, SyncError>>
ClipboardDriveBackupFiles::downloadArchive(ClipboardDriveBackup file, std::stop_token stop)
{
    DriveFileClient client = connection_.driveClient(stop);
    auto downloading = ClipboardDriveDeltaFiles::downloadFile(client, std::move(file));
    const auto downloaded = co_await std::move(downloading);
    if (!downloaded)
        co_return unexpected(downloaded.error());
    // Both "no content" and zero bytes count as an invalid backup, so a decoder is never given an
    // empty file.
    if (!downloaded->has_value() || (*downloaded)->isEmpty())
        co_return unexpected(SyncError(SyncError::Kind::invalidBackup));
    DownloadedArchive result;
    result.bytes = **downloaded;
    // The raw bytes are kept beside the decoded archive so mainArchiveOf can write them to the
    // disk cache unchanged.
    auto decoding = ClipboardDriveDeltaFiles::decodeArchiveOffGuiThread(result.bytes);
    auto decoded = co_await std::move(decoding);
    if (!decoded)
        co_return unexpected(decoded.error());
    result.archive = std::move(*decoded);
    co_return result;
}

QCoro::Task<Expected<std::optional<CloudClipboardArchive>, SyncError>>
ClipboardDriveBackupFiles::mainArchiveOf(ClipboardDriveBackup main, bool download, std::stop_token stop)
{
    using Result = Expected<std::optional<CloudClipboardArchive>, SyncError>;
    // The files went away, or the connection the caller works for ended; nobody reads the text.
    const auto interrupted = [] { return unexpected(SyncError(SyncError::Kind::signInCancelled)); };
    // A revision already found unreadable fails at once, before any cache lookup or download.
    if (deltaFiles_.isUnreadable(main))
        co_return unexpected(SyncError(SyncError::Kind::invalidBackup));
    // Lookup order is memory, then disk, then download.
    if (cachedArchive_ && ClipboardDriveDeltaFiles::matches(cachedArchive_->file, main)) {
        const CloudClipboardArchive archive = cachedArchive_->archive;
        co_return Result(archive);
    }
    QPointer<ClipboardDriveBackupFiles> self(this);
    auto loading = archiveCache_.loadCachedArchive(main);
    std::optional<CloudClipboardArchive> cached = co_await std::move(loading);
    if (!self || stop.stop_requested())
        co_return interrupted();
    if (cached) {
        // A disk hit also refills the memory cache, which setCachedArchive accepts only while
        // connected.
        setCachedArchive(CachedDriveArchive{main, *cached});
        co_return Result(std::move(cached));
    }
    // Not downloading yields an empty result, not an error, so callers can tell "not cached" from
    // a failure.
    if (!download)
        co_return Result(std::nullopt);
    auto downloading = downloadArchive(main, stop);
    auto downloaded = co_await std::move(downloading);
    if (!self || stop.stop_requested())
        co_return interrupted();
    // Only errors classed as unreadable-file mark the revision; other failures leave it unmarked,
    // so a later call tries again.
    if (!downloaded && ClipboardDriveDeltaFiles::isUnreadableFileError(downloaded.error()))
        deltaFiles_.markUnreadable(main, downloaded.error().description());
    if (!downloaded)
        co_return unexpected(downloaded.error());
    setCachedArchive(CachedDriveArchive{main, downloaded->archive});
    // The archive is already in memory at this point; the disk save never fails, but a stop during
    // it still ends the call as interrupted.
    auto saving = saveCachedArchive(downloaded->bytes, main);
    co_await std::move(saving);
    if (!self || stop.stop_requested())
        co_return interrupted();
    co_return Result(std::move(downloaded->archive));
}

QList<ClipboardDriveBackup> ClipboardDriveBackupFiles::readableMainArchives(const QList<ClipboardDriveBackup>& listing) const
{
    QList<ClipboardDriveBackup> mains = ClipboardDriveUploadPolicy::mainArchivesIn(listing);
    // Revisions marked unreadable are dropped; ordering is whatever mainArchivesIn returns.
    mains.removeIf([this](const ClipboardDriveBackup& file) { return deltaFiles_.isUnreadable(file); });
    return mains;
}

QString ClipboardDriveBackupFiles::withUnloadedFiles(const QString& status,
                                                     const ClipboardDriveDeltaFiles::UnloadedFiles& unloaded)
{
    ClipboardDriveDeltaFiles::UnloadedFiles left;
    for (const ClipboardDriveBackup& file : unloaded.failed) {
        // A download that failed earlier in the operation and worked later names nothing.
        const std::optional<QUuid> id = ClipboardDriveDeltaFiles::deltaRecordID(file);
        // A failed file with no delta record id is always reported; one whose record has since
        // been cached is dropped.
        if (!id || !deltaFiles_.cachedDeltaRecords().contains(*id)) {
            ClipboardDriveDeltaFiles::UnloadedFiles one;
            one.failed.append(file);
            left.add(one);
        }
    }
    ClipboardDriveDeltaFiles::UnloadedFiles unreadable;
    unreadable.unreadable = unloaded.unreadable;
    // Draining takeFoundUnreadable adds every file found unreadable since the last status, each
    // named once.
    unreadable.unreadable.append(deltaFiles_.takeFoundUnreadable());
    left.add(unreadable);
    if (left.isEmpty())
        return status;
    // For example, status "Synced" with two files left reads "Synced · 2 backed-up items could not
    // be loaded: " followed by their names.
    return englishMessage("%@ · %lld backed-up items could not be loaded: %@", status, left.count(), left.names());
}

void ClipboardDriveBackupFiles::setCachedArchive(std::optional<CachedDriveArchive> value)
{
    // Clearing is always allowed; storing only while connected, so a round outliving the
    // connection keeps nothing.
    if (connection_.isConnected() || !value)
        cachedArchive_ = std::move(value);
}

QCoro::Task<void> ClipboardDriveBackupFiles::saveCachedArchive(QByteArray bytes, ClipboardDriveBackup file)
{
    // The disk copies go with the connection; a round that outlived it writes none.
    if (!connection_.isConnected())
        co_return;
    auto saving = archiveCache_.saveCachedArchive(std::move(bytes), std::move(file));
    co_await std::move(saving);
}

void ClipboardDriveBackupFiles::setBackups(QList<ClipboardDriveBackup> value)
{
    // Emits only on a real change, by value comparison of the lists.
    if (backups_ != value) {
        backups_ = std::move(value);
        Q_EMIT backupsChanged();
    }
}

void ClipboardDriveBackupFiles::setDeltaStorageBytes(qint64 value)
{
    // The same change check keeps repeated refreshes from re-emitting an unchanged total.
    if (deltaStorageBytes_ != value) {
        deltaStorageBytes_ = value;
        Q_EMIT deltaStorageBytesChanged();
    }
}

} // namespace kelmar

#include "moc_clipboard_drive_backup_files.cpp"
