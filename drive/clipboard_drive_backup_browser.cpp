// The user's backup operations beside automatic sync: dated backups, listing, opening a
// backup from memory, disk or Drive, and restoring chosen records into the history.
#include "drive/clipboard_drive_backup_browser.h"

#include "drive/clipboard_drive_activity.h"
#include "drive/clipboard_drive_backup_files.h"
#include "drive/clipboard_drive_backup_sets.h"
#include "drive/clipboard_drive_backup_sources.h"
#include "drive/clipboard_drive_connection.h"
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
namespace {

// The id a chosen record comes back under: never its own, whose tombstone a listing that
// lags may hide until after the restore; derived from it, so that restoring the same
// record again, here or on another computer, finds the item it brought back and adds
// none; when that one was deleted too, the next one derived from it.
QUuid restoredRecordID(QUuid id, const QSet<QUuid>& tombstones)
{
    static const QUuid restoredLine(QStringLiteral("{5b0f7c3e-2d41-4a8e-9c62-8f1d3e7a9b04}"));
    id = QUuid::createUuidV5(restoredLine, id.toRfc4122());
    for (qsizetype step = 0; step <= tombstones.size() && tombstones.contains(id); ++step)
        id = QUuid::createUuidV5(restoredLine, id.toRfc4122());
    return tombstones.contains(id) ? QUuid::createUuid() : id;
}

} // namespace

ClipboardDriveBackupBrowser::ClipboardDriveBackupBrowser(const ClipboardDriveEnvironment& environment,
                                                         ClipboardDriveActivity& activity,
                                                         ClipboardDriveConnection& connection,
                                                         ClipboardDriveBackupFiles& files, QObject* parent)
    : QObject(parent), environment_(environment), activity_(activity), connection_(connection), files_(files)
{
    // What the screen shows belongs to the account that was connected.
    QObject::connect(&connection_, &ClipboardDriveConnection::accountLeft, this, [this] {
        setSelectedBackup(std::nullopt);
        setPreviewRecords({});
    });
}

QCoro::Task<void> ClipboardDriveBackupBrowser::saveSnapshot(ClipboardModel& model)
{
    if (!connection_.isConnected() || activity_.isSyncing())
        co_return;
    activity_.setSyncing(true);
    QPointer<ClipboardDriveBackupBrowser> self(this);
    QPointer<ClipboardModel> history(&model);
    const std::stop_token stop = connection_.stopToken();
    // Disconnected meanwhile: the operation ends without a word (the status says so).
    const auto ended = [&] { return !self || activity_.endIfStopped(stop); };
    const auto fail = [this](const QString& text) {
        qCWarning(lcDrive).noquote() << "A dated Drive backup failed:" << text;
        activity_.setStatus(englishMessage("Backup failed: %@", text));
        activity_.setSyncing(false);
    };

    auto making = model.backup().makeCloudRecords(environment_.uploadPolicy().selection(model.items()));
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
    const CloudClipboardArchive selection{CloudClipboardArchive::currentVersion, std::move(*records),
                                          uuidSet(history->deletedRecordIDs())};
    if (!selection.isValid()) {
        fail(SyncError(SyncError::Kind::invalidBackup).description());
        co_return;
    }
    const bool skipping = environment_.uploadPolicy().skipDuplicates;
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
    activity_.setDuplicateCount(kept.dropped);

    const qint64 count = static_cast<qint64>(kept.kept.size());
    CloudClipboardArchive snapshot;
    snapshot.records = std::move(kept.kept);
    auto encoding = ClipboardDriveDeltaFiles::encodeArchiveOffGuiThread(std::move(snapshot));
    QByteArray bytes = co_await std::move(encoding);
    if (ended())
        co_return;
    // A dated backup no reader would take is not uploaded.
    if (bytes.size() > DriveBackupFileSize::largestFileBytes) {
        fail(SyncError(SyncError::Kind::backupTooLarge).description());
        co_return;
    }
    DriveFileClient client = connection_.driveClient(stop);
    auto creating = client.createBackup(std::move(bytes), ClipboardDriveUploadPolicy::snapshotName(QDateTime::currentDateTimeUtc(), QUuid::createUuid()),
                                        false);
    const auto created = co_await std::move(creating);
    if (ended())
        co_return;
    if (!created) {
        fail(created.error().description());
        co_return;
    }
    auto listing = files_.refreshBackupList(stop);
    const auto listed = co_await std::move(listing);
    if (ended())
        co_return;
    if (!listed) {
        fail(listed.error().description());
        co_return;
    }
    activity_.setStatus(englishMessage("Saved backup: %lld items · %lld duplicates skipped", count,
                             static_cast<qint64>(activity_.duplicateCount())));
    activity_.setSyncing(false);
}

QCoro::Task<void> ClipboardDriveBackupBrowser::refreshBackups()
{
    if (!connection_.isConnected() || activity_.isSyncing())
        co_return;
    activity_.setSyncing(true);
    QPointer<ClipboardDriveBackupBrowser> self(this);
    const std::stop_token stop = connection_.stopToken();
    const auto ended = [&] { return !self || activity_.endIfStopped(stop); };
    auto listing = files_.refreshBackupList(stop);
    const auto listed = co_await std::move(listing);
    if (ended())
        co_return;
    std::optional<SyncError> failure;
    if (!listed) {
        failure = listed.error();
    } else {
        auto refreshing = files_.refreshDeltaFiles(stop);
        const auto refreshed = co_await std::move(refreshing);
        if (ended())
            co_return;
        if (!refreshed)
            failure = refreshed.error();
    }
    if (failure) {
        qCWarning(lcDrive).noquote() << "The Drive backups could not be listed:" << failure->description();
        activity_.setStatus(englishMessage("Could not load backups: %@", failure->description()));
        activity_.setSyncing(false);
        co_return;
    }
    auto identifying = connection_.loadAccountIdentity(stop);
    co_await std::move(identifying);
    if (ended())
        co_return;
    // A backup whose newer file stands beside the older one is one backup.
    const qint64 found = static_cast<qint64>(ClipboardDriveBackupSets::shownBackups(files_.backups()).size());
    activity_.setStatus(englishMessage("Found %lld Google Drive backups", found));
    activity_.setSyncing(false);
}

QCoro::Task<void> ClipboardDriveBackupBrowser::openBackup(ClipboardDriveBackup backup)
{
    // Every file of the backup, shown together: from memory or the disk copy when they
    // hold its revision, else downloaded. One this version cannot read is left out, as
    // the sync round leaves it out.
    QList<ClipboardDriveBackup> files = ClipboardDriveBackupSets::filesOf(backup, files_.backups());
    if (files.size() > 1)
        files.removeIf([this](const ClipboardDriveBackup& file) { return files_.deltaFiles().isUnreadable(file); });
    std::vector<std::optional<CloudClipboardArchive>> read(static_cast<std::size_t>(files.size()));
    bool complete = true;
    QPointer<ClipboardDriveBackupBrowser> self(this);
    for (qsizetype index = 0; index < files.size(); ++index) {
        const ClipboardDriveBackup file = files.at(index);
        if (files_.hasCachedBackup(file)) {
            read[static_cast<std::size_t>(index)] = files_.cachedArchive()->archive;
            continue;
        }
        auto loading = files_.archiveCache().loadCachedArchive(file);
        std::optional<CloudClipboardArchive> cached = co_await std::move(loading);
        if (!self)
            co_return;
        if (cached)
            files_.setCachedArchive(CachedDriveArchive{file, *cached});
        else
            complete = false;
        read[static_cast<std::size_t>(index)] = std::move(cached);
    }
    if (complete) {
        showArchive(backup, files, combinedArchive(read));
        co_return;
    }

    // Only a download waits for the engine to be free.
    if (activity_.isSyncing())
        co_return;
    activity_.setSyncing(true);
    activity_.setStatus(KELMAR_MESSAGE("Downloading backup items…"));
    const std::stop_token stop = connection_.stopToken();
    const auto ended = [&] { return !self || activity_.endIfStopped(stop); };
    const auto fail = [this](const SyncError& error) {
        qCWarning(lcDrive).noquote() << "A Drive backup could not be opened:" << error.description();
        activity_.setStatus(englishMessage("Could not open backup: %@", error.description()));
        activity_.setSyncing(false);
    };
    DriveFileClient client = connection_.driveClient(stop);
    for (qsizetype index = 0; index < files.size(); ++index) {
        if (read[static_cast<std::size_t>(index)])
            continue;
        ClipboardDriveBackup file = files.at(index);
        // A listing that lags behind may still show a file trashed since (a merge replaced
        // a main archive, a later deletion from a dated backup held this file, or the
        // backup was deleted): what it held is no longer the backup's. So is a file that
        // landed after its dated backup was deleted. Only a current revision is read.
        auto checking = ClipboardDriveBackupSources::currentFile(client, file.id);
        const auto current = co_await std::move(checking);
        if (ended())
            co_return;
        if (!current) {
            fail(current.error());
            co_return;
        }
        if (!*current) {
            files_.forgetBackup(file);
            continue;
        }
        file = (*current)->file;
        auto downloading = files_.downloadArchive(file, stop);
        auto downloaded = co_await std::move(downloading);
        if (ended())
            co_return;
        if (!downloaded && files.size() > 1 && ClipboardDriveDeltaFiles::isUnreadableFileError(downloaded.error())) {
            files_.deltaFiles().markUnreadable(file, downloaded.error().description());
            continue;
        }
        if (!downloaded) {
            fail(downloaded.error());
            co_return;
        }
        files_.setCachedArchive(CachedDriveArchive{file, downloaded->archive});
        auto saving = files_.saveCachedArchive(downloaded->bytes, file);
        co_await std::move(saving);
        if (ended())
            co_return;
        read[static_cast<std::size_t>(index)] = std::move(downloaded->archive);
    }
    showArchive(backup, files, combinedArchive(read));
    activity_.setSyncing(false);
}

CloudClipboardArchive ClipboardDriveBackupBrowser::combinedArchive(const std::vector<std::optional<CloudClipboardArchive>>& read)
{
    std::vector<CloudClipboardArchive> archives;
    for (const std::optional<CloudClipboardArchive>& archive : read)
        if (archive)
            archives.push_back(*archive);
    if (archives.size() == 1)
        return std::move(archives.front());
    return ClipboardDriveBackupSets::combined(archives);
}

void ClipboardDriveBackupBrowser::showArchive(const ClipboardDriveBackup& backup, const QList<ClipboardDriveBackup>& files,
                                              const CloudClipboardArchive& archive)
{
    setSelectedBackup(backup);
    const bool isMain = ClipboardDriveUploadPolicy::isMainArchive(backup);
    std::vector<CloudClipboardRecord> records;
    if (isMain) {
        shownMainFiles_ = files;
        shownMainArchive_ = archive;
        records = files_.deltaFiles().mergedPreviewRecords(archive);
    } else {
        records.reserve(archive.records.size());
        for (const CloudClipboardRecord& record : archive.records)
            if (!archive.deletedIDs.contains(record.id))
                records.push_back(record);
        sortCloudRecordsNewestFirst(records);
    }
    setPreviewRecords(std::move(records));
    activity_.setStatus(englishMessage("Loaded %lld backed-up items", static_cast<qint64>(previewRecords_.size())));
    // Delta records not downloaded yet may join the main archive's list later.
    if (isMain)
        (void)[](QPointer<ClipboardDriveBackupBrowser> self) -> QCoro::Task<void> {
            ++self->deltaRecordLoads_;
            auto loading = self->loadMissingDeltaRecords(self->connection_.stopToken());
            (void)co_await std::move(loading);
            if (self)
                --self->deltaRecordLoads_;
        }(this);
}

QCoro::Task<void> ClipboardDriveBackupBrowser::restoreRecords(std::vector<CloudClipboardRecord> records, ClipboardModel& model)
{
    // A restore takes the engine's one turn: no round may apply, after the restore,
    // deletions it read before the restore brought an item back.
    if (activity_.isSyncing())
        co_return;
    activity_.setSyncing(true);
    QPointer<ClipboardDriveBackupBrowser> self(this);
    QPointer<ClipboardModel> history(&model);
    const std::stop_token stop = connection_.stopToken();
    // Disconnected meanwhile: the records shown for that account are not merged.
    const auto ended = [&] { return !self || activity_.endIfStopped(stop); };
    activity_.setDuplicateCount(0);
    const auto fail = [this](const QString& text) {
        qCWarning(lcDrive).noquote() << "A restore from Drive failed:" << text;
        activity_.setStatus(englishMessage("Restore failed: %@", text));
        activity_.setSyncing(false);
    };
    const qint64 given = static_cast<qint64>(records.size());
    std::vector<CloudClipboardRecord> chosen;
    if (!environment_.uploadPolicy().skipDuplicates) {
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
        activity_.setDuplicateCount(static_cast<int>(given - static_cast<qint64>(chosen.size())));
    }
    if (!history) {
        fail(SyncError(SyncError::Kind::invalidBackup).description());
        co_return;
    }
    QSet<QUuid> chosenIDs;
    for (const CloudClipboardRecord& record : chosen)
        chosenIDs.insert(record.id);
    auto learning = deletedAnywhere(chosenIDs, stop);
    const auto deleted = co_await std::move(learning);
    if (ended())
        co_return;
    if (!deleted) {
        fail(deleted.error().description());
        co_return;
    }
    if (!history) {
        fail(SyncError(SyncError::Kind::invalidBackup).description());
        co_return;
    }
    QSet<QUuid> historyIDs;
    historyIDs.reserve(static_cast<qsizetype>(history->items().size()));
    for (const ClipboardRecord& item : history->items())
        historyIDs.insert(item.id);
    // A record this history does not hold comes back as a new item with an id of its
    // own: under its old id a tombstone of it, read now or only after the restore (from
    // a deletions file a lagging listing hides), would delete it again at the next round.
    QSet<QUuid> tombstones = uuidSet(history->deletedRecordIDs());
    tombstones.unite(*deleted);
    for (CloudClipboardRecord& record : chosen)
        if (!historyIDs.contains(record.id))
            record.id = restoredRecordID(record.id, tombstones);
    // The history takes new items only up to its restore ceiling: the newest chosen
    // records are restored and the older ones left out, instead of refusing them all.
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
    const QString restoredText =
        leftOut > 0 ? englishMessage("Restored %lld items · %lld identical items skipped · %lld older items left out",
                                     restoring, static_cast<qint64>(activity_.duplicateCount()), leftOut)
                    : englishMessage("Restored %lld items · %lld identical items skipped", restoring,
                                     static_cast<qint64>(activity_.duplicateCount()));
    // Backup files found unreadable on the way are named, once.
    activity_.setStatus(files_.withUnloadedFiles(restoredText, {}));
    activity_.setSyncing(false);
}

QCoro::Task<Expected<QSet<QUuid>, SyncError>> ClipboardDriveBackupBrowser::deletedAnywhere(QSet<QUuid> chosen,
                                                                                          std::stop_token stop)
{
    QSet<QUuid> deleted;
    if (!connection_.isConnected())
        co_return deleted;
    // Read afresh, not from memory: another computer may have deleted a record since.
    QPointer<ClipboardDriveBackupBrowser> self(this);
    const auto interrupted = [] { return unexpected(SyncError(SyncError::Kind::signInCancelled)); };
    auto listing = files_.refreshBackupList(stop);
    const auto listed = co_await std::move(listing);
    if (!self || stop.stop_requested())
        co_return interrupted();
    if (!listed)
        co_return unexpected(listed.error());
    // Every main archive this version reads holds deletions; one it cannot read is left
    // out (and named once), as the sync round leaves it out.
    const QList<ClipboardDriveBackup> mains = files_.readableMainArchives(files_.backups());
    DriveFileClient client = connection_.driveClient(stop);
    for (const ClipboardDriveBackup& main : mains) {
        // One a lagging listing still shows after it went to the trash is not read.
        auto checking = ClipboardDriveBackupSources::currentFile(client, main.id);
        const auto current = co_await std::move(checking);
        if (!self || stop.stop_requested())
            co_return interrupted();
        if (!current)
            co_return unexpected(current.error());
        if (!*current)
            continue;
        auto reading = files_.mainArchiveOf((*current)->file, true, stop);
        const auto archive = co_await std::move(reading);
        if (!self || stop.stop_requested())
            co_return interrupted();
        if (!archive && ClipboardDriveDeltaFiles::isUnreadableFileError(archive.error()))
            continue;
        if (!archive)
            co_return unexpected(archive.error());
        if (archive->has_value())
            deleted.unite((*archive)->deletedIDs);
    }
    auto refreshing = files_.refreshDeltaFiles(stop);
    const auto refreshed = co_await std::move(refreshing);
    if (!self || stop.stop_requested())
        co_return interrupted();
    if (!refreshed)
        co_return unexpected(refreshed.error());
    auto loading = files_.loadDeltaDeletedIDs(stop);
    const auto loaded = co_await std::move(loading);
    if (!self || stop.stop_requested())
        co_return interrupted();
    if (!loaded)
        co_return unexpected(loaded.error());
    deleted.unite(*loaded);
    // A listing that lags behind may still show the item file of a chosen record that
    // another computer deleted from the backup since, its tombstone in a deletions file
    // that listing does not show yet: the file, asked for by its id, is in the trash.
    // WORKAROUND(g++ 12): a temporary that a range-for walks does not survive a co_await
    // in the loop body, so the list is held in a named local.
    const QList<ClipboardDriveBackup> itemFiles = files_.deltaFiles().deltaFiles();
    for (const ClipboardDriveBackup& file : itemFiles) {
        const auto id = ClipboardDriveDeltaFiles::deltaRecordID(file);
        if (!id || !chosen.contains(*id) || deleted.contains(*id))
            continue;
        auto checking = ClipboardDriveBackupSources::currentFile(client, file.id);
        const auto current = co_await std::move(checking);
        if (!self || stop.stop_requested())
            co_return interrupted();
        if (!current)
            co_return unexpected(current.error());
        if (!*current)
            deleted.insert(*id);
    }
    co_return deleted;
}

QCoro::Task<Expected<ClipboardDriveDeltaFiles::UnloadedFiles, SyncError>>
ClipboardDriveBackupBrowser::loadMissingDeltaRecords(std::stop_token stop)
{
    QPointer<ClipboardDriveBackupBrowser> self(this);
    auto loading = files_.loadMissingDeltaRecords(stop);
    auto loaded = co_await std::move(loading);
    // Disconnected meanwhile: its failure is the disconnection, which the status shows.
    if (!self || stop.stop_requested())
        co_return unexpected(SyncError(SyncError::Kind::signInCancelled));
    if (!loaded) {
        qCWarning(lcDrive).noquote() << "Recent Drive backup items could not be loaded:" << loaded.error().description();
        activity_.setStatus(englishMessage("Could not load some recent backup items: %@", loaded.error().description()));
        co_return loaded;
    }
    if (isMainArchiveShown()) {
        refreshShownMainArchive();
        activity_.setStatus(englishMessage("Loaded %lld backed-up items", static_cast<qint64>(previewRecords_.size())));
    }
    if (!loaded->isEmpty())
        activity_.setStatus(englishMessage("Could not load some recent backup items: %@", loaded->names()));
    co_return loaded;
}

bool ClipboardDriveBackupBrowser::isMainArchiveShown() const
{
    return selectedBackup_ && ClipboardDriveUploadPolicy::isMainArchive(*selectedBackup_);
}

void ClipboardDriveBackupBrowser::refreshShownMainArchive()
{
    if (!isMainArchiveShown())
        return;
    // The main archives opened together, unless a round has read or written another
    // main archive since (one that holds them, as a rule).
    const auto& cached = files_.cachedArchive();
    const bool roundMovedOn = cached && ClipboardDriveUploadPolicy::isMainArchive(cached->file)
        && std::none_of(shownMainFiles_.cbegin(), shownMainFiles_.cend(),
                        [&cached](const ClipboardDriveBackup& file) { return file.id == cached->file.id; });
    if (roundMovedOn || (!shownMainArchive_ && cached)) {
        shownMainFiles_ = {cached->file};
        shownMainArchive_ = cached->archive;
    }
    setPreviewRecords(files_.deltaFiles().mergedPreviewRecords(shownMainArchive_));
}

void ClipboardDriveBackupBrowser::showWrittenMainArchive(const CloudClipboardArchive& written,
                                                         const std::optional<ClipboardDriveBackup>& file)
{
    if (!isMainArchiveShown())
        return;
    // A round writes a new main archive beside the one shown: the shown entry becomes
    // the written one once it is listed.
    if (file)
        for (const ClipboardDriveBackup& listed : files_.backups())
            if (listed.id == file->id) {
                setSelectedBackup(listed);
                break;
            }
    shownMainFiles_ = file ? QList<ClipboardDriveBackup>{*file} : QList<ClipboardDriveBackup>();
    shownMainArchive_ = written;
    setPreviewRecords(written.records);
}

void ClipboardDriveBackupBrowser::forgetShownBackup(const QString& backupID)
{
    if (selectedBackup_ && selectedBackup_->id == backupID) {
        setSelectedBackup(std::nullopt);
        setPreviewRecords({});
    }
}

void ClipboardDriveBackupBrowser::removeShownRecord(const QUuid& id)
{
    std::vector<CloudClipboardRecord> shown = previewRecords_;
    std::erase_if(shown, [&id](const CloudClipboardRecord& each) { return each.id == id; });
    setPreviewRecords(std::move(shown));
}

void ClipboardDriveBackupBrowser::setSelectedBackup(std::optional<ClipboardDriveBackup> value)
{
    if (!value || !ClipboardDriveUploadPolicy::isMainArchive(*value)) {
        shownMainFiles_.clear();
        shownMainArchive_.reset();
    }
    if (selectedBackup_ != value) {
        selectedBackup_ = std::move(value);
        Q_EMIT selectedBackupChanged();
    }
}

void ClipboardDriveBackupBrowser::setPreviewRecords(std::vector<CloudClipboardRecord> value)
{
    previewRecords_ = std::move(value);
    Q_EMIT previewRecordsChanged();
}

} // namespace kelmar

#include "moc_clipboard_drive_backup_browser.cpp"
