// The engine's backup state: the published list of backups, the opened backup and its
// records, the identical-item count, the delta files and the archive caches, with the
// backup settings they are read with.
#include "drive/clipboard_google_drive_sync.h"

#include "history/cloud_clipboard_archive_files.h"
#include "platform/log_categories.h"
#include "platform/message_format.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <algorithm>

namespace kelmar {

// Each of these reads the settings anew through uploadPolicy, so a change in the user defaults
// shows on the next call and there is no cached copy to refresh.
int ClipboardGoogleDriveSync::backupLimit() const
{
    return uploadPolicy().itemLimit;
}

bool ClipboardGoogleDriveSync::pinnedOnly() const
{
    return uploadPolicy().pinnedOnly;
}

bool ClipboardGoogleDriveSync::skipDuplicates() const
{
    return uploadPolicy().skipDuplicates;
}

ClipboardDriveUploadPolicy ClipboardGoogleDriveSync::uploadPolicy() const
{
    // Builds a fresh policy from environment_.defaults on every call, so the defaults object must
    // be alive for as long as this object is used.
    return ClipboardDriveUploadPolicy::fromSettings(*environment_.defaults);
}

void ClipboardGoogleDriveSync::forgetCachedArchives()
{
    // Drops both the in-memory archive and the disk copies held by archiveCache_. The delta files
    // and what the backup screen shows are kept.
    cachedArchive_.reset();
    archiveCache_.removeAll();
}

void ClipboardGoogleDriveSync::forgetAccountCaches()
{
    // Unlike forgetCachedArchives, this leaves archiveCache_ alone. The delta files and their byte
    // count are cleared, and setDeltaStorageBytes(0) emits only if the count was not already zero.
    cachedArchive_.reset();
    deltaFiles_.clear();
    setDeltaStorageBytes(0);
    // What the backup screen shows belongs to the account too: after signing in to
    // another one, deleting a shown item would write into the new account's backup.
    setBackups({});
    setSelectedBackup(std::nullopt);
    setPreviewRecords({});
}

void ClipboardGoogleDriveSync::abortOutstandingRequests()
{
    // Replies are children of the session until they are deleted after finishing.
    const QList<QNetworkReply*> replies = session_->findChildren<QNetworkReply*>(QString(), Qt::FindDirectChildrenOnly);
    // Only direct children that are still running are aborted; finished replies waiting for
    // deletion are skipped.
    for (QNetworkReply* reply : replies)
        if (reply->isRunning())
            reply->abort();
}

QCoro::Task<Expected<QString, SyncError>> ClipboardGoogleDriveSync::renewedAccessToken()
{
    // The guard tells whether this object was destroyed while the refresh was awaited, so
    // accessToken_ is read only on a live object.
    QPointer<ClipboardGoogleDriveSync> self(this);
    auto refreshing = refreshAccessToken();
    const auto refreshed = co_await std::move(refreshing);
    if (!refreshed)
        co_return unexpected(refreshed.error());
    // A refresh can succeed yet leave no token, or the object may be gone. Both cases end as
    // missingAccessToken.
    if (!self || !accessToken_)
        co_return unexpected(SyncError(SyncError::Kind::missingAccessToken));
    const QString token = *accessToken_;
    co_return token;
}

QCoro::Task<Expected<void, SyncError>> ClipboardGoogleDriveSync::refreshDeltaFiles()
{
    // The overloads without a stop token pass connectionToken(), so the operation they start is
    // bound to the current connection.
    auto refreshing = refreshDeltaFiles(connectionToken());
    co_return co_await std::move(refreshing);
}

QCoro::Task<Expected<void, SyncError>> ClipboardGoogleDriveSync::refreshDeltaFiles(std::stop_token stop)
{
    QPointer<ClipboardGoogleDriveSync> self(this);
    DriveFileClient client = driveClient(stop);
    auto refreshing = deltaFiles_.refresh(client);
    auto refreshed = co_await std::move(refreshing);
    // The byte count is published only when the refresh succeeded and this object still exists.
    if (self && refreshed)
        setDeltaStorageBytes(deltaFiles_.deltaStorageBytes());
    co_return refreshed;
}

QCoro::Task<Expected<QSet<QUuid>, SyncError>> ClipboardGoogleDriveSync::loadDeltaDeletedIDs()
{
    auto loading = loadDeltaDeletedIDs(connectionToken());
    co_return co_await std::move(loading);
}

QCoro::Task<Expected<QSet<QUuid>, SyncError>> ClipboardGoogleDriveSync::loadDeltaDeletedIDs(std::stop_token stop)
{
    DriveFileClient client = driveClient(stop);
    auto loading = deltaFiles_.loadDeletedIDs(client);
    co_return co_await std::move(loading);
}

QCoro::Task<Expected<void, SyncError>> ClipboardGoogleDriveSync::saveDeltaDeletedIDs(QSet<QUuid> ids)
{
    auto saving = saveDeltaDeletedIDs(std::move(ids), connectionToken());
    co_return co_await std::move(saving);
}

QCoro::Task<Expected<void, SyncError>> ClipboardGoogleDriveSync::saveDeltaDeletedIDs(QSet<QUuid> ids, std::stop_token stop)
{
    DriveFileClient client = driveClient(stop);
    auto saving = deltaFiles_.saveDeletedIDs(client, std::move(ids));
    co_return co_await std::move(saving);
}

QCoro::Task<void> ClipboardGoogleDriveSync::loadMissingDeltaRecords()
{
    auto loading = loadMissingDeltaRecords(connectionToken());
    co_await std::move(loading);
}

QCoro::Task<void> ClipboardGoogleDriveSync::loadMissingDeltaRecords(std::stop_token stop)
{
    QPointer<ClipboardGoogleDriveSync> self(this);
    DriveFileClient client = driveClient(stop);
    auto loading = deltaFiles_.loadMissingRecords(client);
    const auto loaded = co_await std::move(loading);
    // Disconnected meanwhile: its failure is the disconnection, which the status shows.
    if (!self || stop.stop_requested())
        co_return;
    // The byte count is updated before the failure check, so it is published whether or not
    // loading succeeded.
    setDeltaStorageBytes(deltaFiles_.deltaStorageBytes());
    if (!loaded) {
        qCWarning(lcDrive).noquote() << "Recent Drive backup items could not be loaded:" << loaded.error().description();
        setStatus(englishMessage("Could not load some recent backup items: %@", loaded.error().description()));
        co_return;
    }
    // The merged preview is rebuilt only while the opened backup is a main archive. The cached
    // archive, when there is one, is passed as the base for mergedPreviewRecords.
    if (selectedBackup_ && ClipboardDriveUploadPolicy::isMainArchive(*selectedBackup_)) {
        std::optional<CloudClipboardArchive> base;
        if (cachedArchive_)
            base = cachedArchive_->archive;
        setPreviewRecords(mergedPreviewRecords(base));
        // The status reports the size of the merged preview that was just set.
        setStatus(englishMessage("Loaded %lld backed-up items", static_cast<qint64>(previewRecords_.size())));
    }
}

std::vector<CloudClipboardRecord>
ClipboardGoogleDriveSync::mergedPreviewRecords(const std::optional<CloudClipboardArchive>& base) const
{
    return deltaFiles_.mergedPreviewRecords(base);
}

QCoro::Task<Expected<CloudClipboardArchive, SyncError>> ClipboardGoogleDriveSync::decodeArchiveOffMain(QByteArray bytes)
{
    auto decoding = ClipboardDriveDeltaFiles::decodeArchiveOffGuiThread(std::move(bytes));
    co_return co_await std::move(decoding);
}

void ClipboardGoogleDriveSync::setCachedArchive(std::optional<CachedDriveArchive> value)
{
    // While disconnected, only a reset is accepted, so an archive arriving after a disconnection
    // cannot be cached again.
    if (isConnected_ || !value)
        cachedArchive_ = std::move(value);
}

QCoro::Task<void> ClipboardGoogleDriveSync::saveCachedArchive(QByteArray bytes, ClipboardDriveBackup file)
{
    // The disk copies go with the connection; a round that outlived it writes none.
    if (!isConnected_)
        co_return;
    // The bytes and file are moved into the cache call, so the caller's copies are not kept here.
    auto saving = archiveCache_.saveCachedArchive(std::move(bytes), std::move(file));
    co_await std::move(saving);
}

QCoro::Task<std::optional<CloudClipboardArchive>> ClipboardGoogleDriveSync::loadCachedArchive(ClipboardDriveBackup file)
{
    auto loading = archiveCache_.loadCachedArchive(std::move(file));
    co_return co_await std::move(loading);
}

void ClipboardGoogleDriveSync::setDeltaStorageBytes(qint64 value)
{
    // Each setter emits its change signal only when the value differs, so setting the same value
    // again is silent.
    if (deltaStorageBytes_ != value) {
        deltaStorageBytes_ = value;
        Q_EMIT deltaStorageBytesChanged();
    }
}

void ClipboardGoogleDriveSync::setDuplicateCount(int value)
{
    if (duplicateCount_ != value) {
        duplicateCount_ = value;
        Q_EMIT duplicateCountChanged();
    }
}

void ClipboardGoogleDriveSync::setBackups(QList<ClipboardDriveBackup> value)
{
    if (backups_ != value) {
        backups_ = std::move(value);
        Q_EMIT backupsChanged();
    }
}

void ClipboardGoogleDriveSync::setSelectedBackup(std::optional<ClipboardDriveBackup> value)
{
    if (selectedBackup_ != value) {
        selectedBackup_ = std::move(value);
        Q_EMIT selectedBackupChanged();
    }
}

void ClipboardGoogleDriveSync::setPreviewRecords(std::vector<CloudClipboardRecord> value)
{
    // Preview records are not compared: every call emits previewRecordsChanged, even with the same
    // records.
    previewRecords_ = std::move(value);
    Q_EMIT previewRecordsChanged();
}

} // namespace kelmar
