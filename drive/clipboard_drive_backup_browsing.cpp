// The user's backup operations beside automatic sync: dated backups, listing, opening a
// backup from memory, disk or Drive, and restoring chosen records into the history.
#include "drive/clipboard_google_drive_sync.h"
#include "drive/uuid_set.h"
#include "drive/clipboard_drive_upload_policy.h"

#include "drive/clipboard_drive_record_limits.h"
#include "platform/log_categories.h"
#include "history/clipboard_history_backup.h"
#include "history/clipboard_model.h"
#include "platform/localized_text.h"
#include "platform/message_format.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace kelmar {

QString ClipboardGoogleDriveSync::snapshotName(const QDateTime& now, const QUuid& id)
{
    return ClipboardDriveUploadPolicy::snapshotName(now, id);
}

QCoro::Task<void> ClipboardGoogleDriveSync::saveSnapshot(ClipboardModel& model)
{
    // Returns at once while disconnected or while another operation holds the syncing flag. Once
    // the flag is set, it is cleared by the failure lambda, by a stop through ended, or by the
    // last line. The only exception is when the object itself is gone.
    if (!isConnected_ || isSyncing_)
        co_return;
    setSyncing(true);
    // The coroutine resumes after each co_await, by which time this object or the model may be
    // destroyed; the guarded pointers turn null then, which ended and the history checks test.
    QPointer<ClipboardGoogleDriveSync> self(this);
    QPointer<ClipboardModel> history(&model);
    // The token is taken for the current connection, so a disconnect during any later await shows
    // up as stop_requested here.
    const std::stop_token stop = connectionToken();
    // Disconnected meanwhile: the operation ends without a word (the status says so).
    const auto ended = [&] {
        if (self && stop.stop_requested())
            setSyncing(false);
        return !self || stop.stop_requested();
    };
    const auto fail = [this](const QString& text) {
        qCWarning(lcDrive).noquote() << "A dated Drive backup failed:" << text;
        setStatus(englishMessage("Backup failed: %@", text));
        setSyncing(false);
    };

    // Only the items the upload policy selects go into a dated backup; the records are made
    // asynchronously and may fail, giving an error instead of records.
    auto making = model.backup().makeCloudRecords(uploadPolicy().selection(model.items()));
    auto records = co_await std::move(making);
    if (ended())
        co_return;
    if (!history) {
        fail(SyncError(SyncError::Kind::invalidBackup).description());
        co_return;
    }
    if (!records) {
        fail(records.error().description());
        co_return;
    }
    // The selection carries the current version and the history's deleted ids as tombstones; it
    // must pass isValid before anything is deduplicated or uploaded.
    const CloudClipboardArchive selection{CloudClipboardArchive::currentVersion, std::move(*records),
                                          uuidSet(history->deletedRecordIDs())};
    if (!selection.isValid()) {
        fail(SyncError(SyncError::Kind::invalidBackup).description());
        co_return;
    }
    const bool skipping = skipDuplicates();
    ClipboardDriveUploadPolicy::Deduplicated kept;
    if (skipping) {
        // WORKAROUND(g++ 12): temporaries inside a co_await expression are miscompiled,
        // so the background work is started in a statement of its own.
        QFuture<ClipboardDriveUploadPolicy::Deduplicated> walking = QtConcurrent::run(&ClipboardDriveUploadPolicy::withoutRepeatedContent, selection.records, QSet<QString>());
        kept = co_await walking;
        if (ended())
            co_return;
    } else {
        kept.kept = selection.records;
    }
    setDuplicateCount(kept.dropped);

    // Counted before the kept records are moved into the snapshot, so the status reports how many
    // were written.
    const qint64 count = static_cast<qint64>(kept.kept.size());
    // The snapshot is default-built apart from its records: the selection's tombstones are not
    // written into a dated backup.
    CloudClipboardArchive snapshot;
    snapshot.records = std::move(kept.kept);
    auto encoding = ClipboardDriveDeltaFiles::encodeArchiveOffGuiThread(std::move(snapshot));
    QByteArray bytes = co_await std::move(encoding);
    if (ended())
        co_return;
    DriveFileClient client = driveClient(stop);
    // The current UTC time and a fresh UUID go into the name, so two saves in the same moment
    // still get different names.
    auto creating = client.createBackup(std::move(bytes), snapshotName(QDateTime::currentDateTimeUtc(), QUuid::createUuid()),
                                        false);
    const auto created = co_await std::move(creating);
    if (ended())
        co_return;
    if (!created) {
        fail(created.error().description());
        co_return;
    }
    // The list is loaded again so the new backup shows; a failed listing is reported as a failed
    // backup even though the upload succeeded.
    auto listing = refreshBackupList(stop);
    const auto listed = co_await std::move(listing);
    if (ended())
        co_return;
    if (!listed) {
        fail(listed.error().description());
        co_return;
    }
    setStatus(englishMessage("Saved backup: %lld items · %lld duplicates skipped", count,
                             static_cast<qint64>(duplicateCount_)));
    setSyncing(false);
}

// Lists the backups first and the delta files only if that worked; either failure ends in the same
// status message.
QCoro::Task<void> ClipboardGoogleDriveSync::refreshBackups()
{
    if (!isConnected_ || isSyncing_)
        co_return;
    setSyncing(true);
    QPointer<ClipboardGoogleDriveSync> self(this);
    const std::stop_token stop = connectionToken();
    const auto ended = [&] {
        if (self && stop.stop_requested())
            setSyncing(false);
        return !self || stop.stop_requested();
    };
    auto listing = refreshBackupList(stop);
    const auto listed = co_await std::move(listing);
    if (ended())
        co_return;
    std::optional<SyncError> failure;
    if (!listed) {
        failure = listed.error();
    } else {
        auto refreshing = refreshDeltaFiles(stop);
        const auto refreshed = co_await std::move(refreshing);
        if (ended())
            co_return;
        if (!refreshed)
            failure = refreshed.error();
    }
    if (failure) {
        qCWarning(lcDrive).noquote() << "The Drive backups could not be listed:" << failure->description();
        setStatus(englishMessage("Could not load backups: %@", failure->description()));
        setSyncing(false);
        co_return;
    }
    // The identity load's outcome is not checked: a failure there does not change the status
    // shown.
    auto identifying = loadAccountIdentity(stop);
    co_await std::move(identifying);
    if (ended())
        co_return;
    // The count comes from backups_ as it stands after the listing above.
    setStatus(englishMessage("Found %lld Google Drive backups", static_cast<qint64>(backups_.size())));
    setSyncing(false);
}

bool ClipboardGoogleDriveSync::hasCachedBackup(const ClipboardDriveBackup& backup) const
{
    // Only one archive is kept in memory; it serves this backup only when its file matches the
    // given one.
    return cachedArchive_ && ClipboardDriveDeltaFiles::matches(cachedArchive_->file, backup);
}

// Tries the memory copy, then the copy on disk, then a download. The first two neither check nor
// take the syncing flag, so they also work while another operation runs.
QCoro::Task<void> ClipboardGoogleDriveSync::openBackup(ClipboardDriveBackup backup)
{
    if (hasCachedBackup(backup)) {
        const CloudClipboardArchive archive = cachedArchive_->archive;
        showArchive(backup, archive);
        co_return;
    }
    QPointer<ClipboardGoogleDriveSync> self(this);
    auto loading = loadCachedArchive(backup);
    std::optional<CloudClipboardArchive> cached = co_await std::move(loading);
    if (!self)
        co_return;
    if (cached) {
        // A copy read from disk becomes the memory copy, so opening the same backup again skips
        // the disk.
        setCachedArchive(CachedDriveArchive{backup, *cached});
        showArchive(backup, *cached);
        co_return;
    }

    // Only a download waits for the engine to be free.
    if (isSyncing_)
        co_return;
    setSyncing(true);
    setStatus(KELMAR_MESSAGE("Downloading backup items…"));
    const std::stop_token stop = connectionToken();
    const auto ended = [&] {
        if (self && stop.stop_requested())
            setSyncing(false);
        return !self || stop.stop_requested();
    };
    const auto fail = [this](const SyncError& error) {
        qCWarning(lcDrive).noquote() << "A Drive backup could not be opened:" << error.description();
        setStatus(englishMessage("Could not open backup: %@", error.description()));
        setSyncing(false);
    };
    auto downloading = downloadArchive(backup.id, stop);
    auto downloaded = co_await std::move(downloading);
    if (ended())
        co_return;
    if (!downloaded) {
        fail(downloaded.error());
        co_return;
    }
    // The memory copy is replaced before the disk copy is written. The disk copy keeps the
    // downloaded bytes as they came, not a new encoding of the archive.
    setCachedArchive(CachedDriveArchive{backup, downloaded->archive});
    auto saving = saveCachedArchive(downloaded->bytes, backup);
    co_await std::move(saving);
    if (ended())
        co_return;
    showArchive(backup, downloaded->archive);
    setSyncing(false);
}

// Transport errors pass through unchanged. A download with no content or empty content is an
// invalid backup. Decoding runs off the main thread, and both the bytes and the decoded archive
// are returned so callers can store the bytes.
QCoro::Task<Expected<ClipboardGoogleDriveSync::DownloadedArchive, SyncError>>
ClipboardGoogleDriveSync::downloadArchive(QString fileID, std::stop_token stop)
{
    DriveFileClient client = driveClient(stop);
    auto downloading = client.downloadBackup(std::move(fileID));
    const auto downloaded = co_await std::move(downloading);
    if (!downloaded)
        co_return unexpected(downloaded.error());
    if (!downloaded->has_value() || (*downloaded)->isEmpty())
        co_return unexpected(SyncError(SyncError::Kind::invalidBackup));
    DownloadedArchive result;
    result.bytes = **downloaded;
    auto decoding = decodeArchiveOffMain(result.bytes);
    auto decoded = co_await std::move(decoding);
    if (!decoded)
        co_return unexpected(decoded.error());
    result.archive = std::move(*decoded);
    co_return result;
}

void ClipboardGoogleDriveSync::showArchive(const ClipboardDriveBackup& backup, const CloudClipboardArchive& archive)
{
    setSelectedBackup(backup);
    // The main archive's preview comes from mergedPreviewRecords. A dated backup shows its own
    // records minus those its tombstones name, newest first.
    const bool isMain = ClipboardDriveUploadPolicy::isMainArchive(backup);
    std::vector<CloudClipboardRecord> records;
    if (isMain) {
        records = mergedPreviewRecords(archive);
    } else {
        records.reserve(archive.records.size());
        for (const CloudClipboardRecord& record : archive.records)
            if (!archive.deletedIDs.contains(record.id))
                records.push_back(record);
        sortCloudRecordsNewestFirst(records);
    }
    setPreviewRecords(std::move(records));
    // The count is read after setPreviewRecords, so it reflects what the preview actually holds.
    setStatus(englishMessage("Loaded %lld backed-up items", static_cast<qint64>(previewRecords_.size())));
    // Delta records not downloaded yet may join the main archive's list later.
    if (isMain)
        (void)[](QPointer<ClipboardGoogleDriveSync> self) -> QCoro::Task<void> {
            // deltaRecordLoads_ counts delta loads still running; the decrement happens only if
            // the object survived the await.
            ++self->deltaRecordLoads_;
            co_await self->loadMissingDeltaRecords();
            if (self)
                --self->deltaRecordLoads_;
        }(this);
}

// Neither checks nor takes the syncing flag. Optionally drops records already present locally by
// content, then learns deletions from Drive and gives new ids to records a tombstone names. The
// records are then cut to the restore ceiling and restored.
QCoro::Task<void> ClipboardGoogleDriveSync::restoreRecords(std::vector<CloudClipboardRecord> records, ClipboardModel& model)
{
    QPointer<ClipboardGoogleDriveSync> self(this);
    QPointer<ClipboardModel> history(&model);
    const std::stop_token stop = connectionToken();
    // Disconnected meanwhile: the records shown for that account are not merged.
    const auto ended = [&] { return !self || stop.stop_requested(); };
    // Reset first so a restore without duplicate skipping reports zero skipped.
    setDuplicateCount(0);
    const auto fail = [this](const QString& text) {
        qCWarning(lcDrive).noquote() << "A restore from Drive failed:" << text;
        setStatus(englishMessage("Restore failed: %@", text));
    };
    const qint64 given = static_cast<qint64>(records.size());
    std::vector<CloudClipboardRecord> chosen;
    if (!skipDuplicates()) {
        chosen = std::move(records);
    } else {
        // The whole local history, pinned or not, is compared by content.
        auto making = model.backup().makeCloudRecords(model.items());
        auto locals = co_await std::move(making);
        if (ended())
            co_return;
        if (!history) {
            fail(SyncError(SyncError::Kind::invalidBackup).description());
            co_return;
        }
        if (!locals) {
            fail(locals.error().description());
            co_return;
        }
        const CloudClipboardArchive local{CloudClipboardArchive::currentVersion, std::move(*locals),
                                          uuidSet(history->deletedRecordIDs())};
        if (!local.isValid()) {
            fail(SyncError(SyncError::Kind::invalidBackup).description());
            co_return;
        }
        // WORKAROUND(g++ 12): see saveSnapshot; the work starts in its own statement.
        QFuture<ClipboardDriveUploadPolicy::Deduplicated> walking = QtConcurrent::run([records = std::move(records), localRecords = local.records] {
            return ClipboardDriveUploadPolicy::withoutRepeatedContent(records, ClipboardDriveUploadPolicy::fingerprints(localRecords));
        });
        ClipboardDriveUploadPolicy::Deduplicated kept = co_await walking;
        if (ended())
            co_return;
        chosen = std::move(kept.kept);
        // Skipped count is given minus kept: 10 records chosen, 7 kept, gives 3 identical items
        // skipped.
        setDuplicateCount(static_cast<int>(given - static_cast<qint64>(chosen.size())));
    }
    // The path without duplicate skipping has not checked the model yet, and the await above may
    // have outlived it.
    if (!history) {
        fail(SyncError(SyncError::Kind::invalidBackup).description());
        co_return;
    }
    auto learning = deletedAnywhere(stop);
    const QSet<QUuid> deleted = co_await std::move(learning);
    if (ended())
        co_return;
    if (!history) {
        fail(SyncError(SyncError::Kind::invalidBackup).description());
        co_return;
    }
    // A record deleted on some computer comes back as a new item with an id of its own:
    // under its old id the tombstone that every computer keeps (and sends to Drive again)
    // would delete it again at the next round here or there.
    QSet<QUuid> tombstones = uuidSet(history->deletedRecordIDs());
    // Tombstones from this history and from Drive together: an id in either would be deleted again
    // under its old id.
    tombstones.unite(deleted);
    for (CloudClipboardRecord& record : chosen)
        if (tombstones.contains(record.id))
            record.id = QUuid::createUuid();
    // The history takes new items only up to its restore ceiling: the newest chosen
    // records are restored and the older ones left out, instead of refusing them all.
    QSet<QUuid> historyIDs;
    // The ids of items already in the history go to cloudRecordsThatFit, which returns the records
    // to restore and how many were left out.
    historyIDs.reserve(static_cast<qsizetype>(history->items().size()));
    for (const ClipboardRecord& item : history->items())
        historyIDs.insert(item.id);
    LimitedCloudRecords fitting = cloudRecordsThatFit(std::move(chosen), historyIDs,
                                                      static_cast<std::size_t>(ClipboardHistoryBackup::restoredHistoryLimit));
    const qint64 leftOut = fitting.leftOut;
    const qint64 restoring = static_cast<qint64>(fitting.records.size());
    auto restoringTask = history->backup().restoreCloudRecords(std::move(fitting.records), stop);
    const auto restored = co_await std::move(restoringTask);
    if (ended())
        co_return;
    if (!restored) {
        fail(restored.error().description());
        co_return;
    }
    // The left-out count is mentioned only when the ceiling actually dropped records.
    if (leftOut > 0)
        setStatus(englishMessage("Restored %lld items · %lld identical items skipped · %lld older items left out",
                                 restoring, static_cast<qint64>(duplicateCount_), leftOut));
    else
        setStatus(englishMessage("Restored %lld items · %lld identical items skipped", restoring,
                                 static_cast<qint64>(duplicateCount_)));
}

// Reads the deletions file from Drive only when connected and the delta files do not know the
// deleted ids yet. A failure there is logged, unless the operation was stopped, and never
// returned. Returns an empty set if the object is destroyed during an await.
QCoro::Task<QSet<QUuid>> ClipboardGoogleDriveSync::deletedAnywhere(std::stop_token stop)
{
    QPointer<ClipboardGoogleDriveSync> self(this);
    if (isConnected_ && !deltaFiles_.knowsDeletedIDs()) {
        auto listing = refreshDeltaFiles(stop);
        const auto listed = co_await std::move(listing);
        if (!self)
            co_return {};
        // A listing failure is kept; if the listing worked, a failure to load the deleted ids
        // takes its place.
        std::optional<SyncError> failure = listed ? std::nullopt : std::optional(listed.error());
        if (listed) {
            auto loading = loadDeltaDeletedIDs(stop);
            const auto loaded = co_await std::move(loading);
            if (!self)
                co_return {};
            if (!loaded)
                failure = loaded.error();
        }
        // The restore goes on with what is known; the next round applies the rest.
        if (failure && !stop.stop_requested())
            qCWarning(lcDrive).noquote() << "The backup's deletions could not be read before a restore:"
                                         << failure->description();
    }
    QSet<QUuid> deleted = deltaFiles_.cachedDeltaDeletedIDs();
    // Tombstones of the archive held in memory, such as an opened dated backup, are added to those
    // from the delta files.
    if (cachedArchive_)
        deleted.unite(cachedArchive_->archive.deletedIDs);
    co_return deleted;
}

} // namespace kelmar
