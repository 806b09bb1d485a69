// One sync round between the local history and the Drive backup, and the debounced
// automatic round after history saves.
//
// A round takes one of three paths: the full path writes the whole main archive (no
// main archive yet, or its modification time cannot be read); the delta path keeps the
// deletions file in step, uploads, as its own delta file, each selected item of which
// Drive holds no record yet, and brings into the history what other computers backed up;
// the restore path (a delta round that finds the history empty) merges the whole backup
// into the history. Several main archives are merged into one first. Decoding,
// encoding, combining and fingerprinting large archives run on worker threads; the
// engine's state changes only on the GUI thread, between steps.
//
// A round belongs to the connection it started under: once that ends (disconnecting,
// switching accounts) it makes no request and merges nothing more, and shows nothing.
#include "drive/clipboard_drive_sync_round.h"

#include "drive/clipboard_drive_activity.h"
#include "drive/clipboard_drive_backup_browser.h"
#include "drive/clipboard_drive_backup_files.h"
#include "drive/clipboard_drive_connection.h"
#include "drive/uuid_set.h"

#include "drive/clipboard_drive_combine.h"
#include "drive/clipboard_drive_record_limits.h"
#include "drive/clipboard_drive_upload_policy.h"
#include "platform/log_categories.h"
#include "history/clipboard_history_backup.h"
#include "history/clipboard_model.h"
#include "platform/message_format.h"
#include "platform/off_gui_thread.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

#include <QLocale>
#include <QRegularExpression>

#include <memory>

namespace kelmar {
namespace {


using RoundResult = Expected<QString, QString>;

// The history store went away during the round (the process is ending).
QString historyGoneText()
{
    return ClipboardSecureStorageError::writeFailed().description();
}

Unexpected<QString> historyGone()
{
    return unexpected(historyGoneText());
}

// Whether the round ends after a step, and with which text: the engine, the history or
// the connection went away, or the step failed.
template <typename Result>
std::optional<QString> stopped(bool alive, const Result& result)
{
    if (!alive)
        return historyGoneText();
    if (!result) {
        if constexpr (std::is_same_v<std::decay_t<decltype(result.error())>, QString>)
            return result.error();
        else
            return result.error().description();
    }
    return std::nullopt;
}

// Drive's modification time as an instant: an internet date-time, with or without
// fractional seconds; nothing for anything else.
std::optional<QDateTime> driveModificationTime(const std::optional<QString>& text)
{
    static const QRegularExpression shape(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$)"));
    if (!text || !shape.match(*text).hasMatch())
        return std::nullopt;
    const QDateTime time = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

// The archive with these records and tombstones, encoded and read back on a worker
// thread: what every reader would accept, or invalidBackup (backupTooLarge past the
// largest backup file).
struct CheckedArchive final {
    CloudClipboardArchive archive;
    QByteArray json;
};
Expected<CheckedArchive, SyncError> encodeChecked(CloudClipboardArchive archive)
{
    QByteArray json = archive.encoded();
    if (json.size() > DriveBackupFileSize::largestFileBytes)
        return unexpected(SyncError(SyncError::Kind::backupTooLarge));
    auto decoded = CloudClipboardArchive::decode(json);
    if (!decoded || !decoded->isValid())
        return unexpected(SyncError(SyncError::Kind::invalidBackup));
    return CheckedArchive{std::move(*decoded), std::move(json)};
}

// What a restore merges into the history: the main archive joined with the delta
// records, the newest ones the history takes in one merge, with every tombstone.
struct RestoredRecords final {
    QByteArray json;
    QSet<QUuid> ids;
    qint64 total = 0; // records in the backup, left out ones included
    bool withheld = false; // records were held back (see below)
};
// `withhold`: a deletions file could not be read, so no record is restored (only the
// tombstones known are applied).
RestoredRecords chooseRestoredRecords(const CloudClipboardArchive& archive,
                                      const QHash<QUuid, CloudClipboardRecord>& deltaRecords,
                                      const QSet<QUuid>& deltaDeletedIDs, const QSet<QUuid>& deletions, bool withhold)
{
    // The main archive and the delta files together may hold more records than the
    // history takes in one merge: the newest ones are restored, and the text says how
    // many older ones were left out (the history's own item limit may leave out more).
    std::vector<CloudClipboardRecord> backedUp =
        ClipboardDriveDeltaFiles::mergedRecords(archive, deltaRecords, deltaDeletedIDs);
    RestoredRecords chosen;
    chosen.withheld = withhold && !backedUp.empty();
    if (withhold)
        backedUp.clear();
    chosen.total = static_cast<qint64>(backedUp.size());
    LimitedCloudRecords newest =
        newestCloudRecords(std::move(backedUp), static_cast<std::size_t>(CloudClipboardArchive::maximumRecordCount));
    for (const CloudClipboardRecord& record : newest.records)
        chosen.ids.insert(record.id);
    CloudClipboardArchive restored;
    restored.records = std::move(newest.records);
    restored.deletedIDs = deletions;
    restored.deletedIDs.unite(archive.deletedIDs);
    chosen.json = restored.encoded();
    return chosen;
}

// The time of day in the locale's short style, hours and minutes only (the short
// style of some locales, such as C, carries seconds).
QString shortTimeNow(const QLocale& locale)
{
    QString format = locale.timeFormat(QLocale::ShortFormat);
    if (format.contains(QLatin1Char('s')))
        format = QStringLiteral("HH:mm");
    return locale.toString(QTime::currentTime(), format);
}

} // namespace

ClipboardDriveSyncRound::ClipboardDriveSyncRound(const ClipboardDriveEnvironment& environment,
                                                 ClipboardDriveActivity& activity, ClipboardDriveConnection& connection,
                                                 ClipboardDriveBackupFiles& files, ClipboardDriveBackupBrowser& browser,
                                                 QObject* parent)
    : QObject(parent), environment_(environment), activity_(activity), connection_(connection), files_(files),
      browser_(browser)
{
    // An automatic round asked for under the connection that ended is not for the next one.
    QObject::connect(&connection_, &ClipboardDriveConnection::connectionEnded, this, [this] {
        cancelScheduledSync();
        forgetConfirmed();
    });
    QObject::connect(&connection_, &ClipboardDriveConnection::firstRoundRequested, this,
                     [this](ClipboardModel* history) { (void)syncNow(*history); });
}

void ClipboardDriveSyncRound::scheduleSync(ClipboardModel& model)
{
    // A copy or deletion saved after a round that said the backup is synced makes that
    // untrue until a round takes it.
    judgeClaim(model);
    if (!Settings::read(*environment_.defaults, Settings::autoSync))
        return;
    if (!connection_.isConnected() || activity_.isSyncing())
        return;
    if (!scheduledSync_) {
        scheduledSync_ = new QTimer(this);
        scheduledSync_->setSingleShot(true);
        scheduledSync_->setTimerType(Qt::PreciseTimer);
        QObject::connect(scheduledSync_, &QTimer::timeout, this, [this] {
            if (scheduledModel_)
                (void)syncNow(*scheduledModel_);
        });
    }
    // A new request replaces the pending one: the round starts after the last save.
    scheduledModel_ = &model;
    scheduledSync_->start(environment_.automaticSyncDelayMilliseconds);
}

bool ClipboardDriveSyncRound::hasScheduledSync() const
{
    return scheduledSync_ && scheduledSync_->isActive();
}

void ClipboardDriveSyncRound::cancelScheduledSync()
{
    if (scheduledSync_)
        scheduledSync_->stop();
}

QCoro::Task<void> ClipboardDriveSyncRound::syncNow(ClipboardModel& model)
{
    if (!connection_.isConnected() || activity_.isSyncing())
        co_return;
    // Set before the first suspension, so no second round or operation can start.
    activity_.setSyncing(true);
    activity_.setStatus(KELMAR_MESSAGE("Syncing clipboard history…"));
    QPointer<ClipboardDriveSyncRound> self(this);
    QPointer<ClipboardModel> history(&model);
    const std::stop_token stop = connection_.stopToken();
    readMainArchives_.clear();
    writtenItemFiles_.clear();
    trashedMainArchives_.clear();
    mainArchivesFoundTrashed_.clear();
    auto round = runSyncRound(history, stop);
    const RoundResult result = co_await std::move(round);
    if (!self)
        co_return;
    if (stop.stop_requested()) {
        // Disconnected or switched meanwhile: its requests were ended, and what that
        // shows stays.
        activity_.setSyncing(false);
        co_return;
    }
    // Saves made during the round asked for nothing; what they brought (or an item put
    // back into the selection after the round chose) is judged before the round ends, so
    // its claim is never shown when untrue, and an automatic round takes it.
    bool pending = false;
    if (result) {
        auto checking = liveFilesOfTheClaim(stop);
        const QSet<QString> liveFiles = co_await std::move(checking);
        if (!self)
            co_return;
        if (stop.stop_requested()) {
            activity_.setSyncing(false);
            co_return;
        }
        activity_.setStatus(*result);
        confirmRound(liveFiles);
        claim_ = *result;
        pending = history && judgeClaim(*history);
    } else {
        qCWarning(lcDrive).noquote() << "A sync round failed:" << result.error();
        activity_.setStatus(englishMessage("Sync failed: %@", result.error()));
        claim_.reset();
    }
    activity_.setSyncing(false);
    if (pending && history)
        scheduleSync(*history);
}

QString ClipboardDriveSyncRound::withOlderLeftOut(const QString& status) const
{
    if (leftOut_ <= 0)
        return status;
    return englishMessage("%@ · %lld older items left out", status, leftOut_);
}

QCoro::Task<Expected<void, QString>> ClipboardDriveSyncRound::mergeAndListBackups(QPointer<ClipboardModel> model,
                                                                                 QByteArray json, std::stop_token stop)
{
    QPointer<ClipboardDriveSyncRound> self(this);
    const auto alive = [&] { return self && model && !stop.stop_requested(); };
    if (!alive())
        co_return historyGone();
    auto merging = model->backup().mergeCloudBackup(std::move(json), stop);
    const auto merged = co_await std::move(merging);
    if (auto failure = stopped(alive(), merged))
        co_return unexpected(*failure);
    auto listing = files_.refreshBackupList(stop);
    const auto listed = co_await std::move(listing);
    if (auto failure = stopped(alive(), listed))
        co_return unexpected(*failure);
    co_return {};
}

QCoro::Task<RoundResult> ClipboardDriveSyncRound::runSyncRound(QPointer<ClipboardModel> model, std::stop_token stop)
{
    QPointer<ClipboardDriveSyncRound> self(this);
    const auto alive = [&] { return self && model && !stop.stop_requested(); };
    auto identifying = connection_.loadAccountIdentity(stop);
    co_await std::move(identifying);
    if (!alive())
        co_return historyGone();

    DriveFileClient client = connection_.driveClient(stop);
    auto listing = client.listBackups();
    const auto listed = co_await std::move(listing);
    if (auto failure = stopped(alive(), listed))
        co_return unexpected(*failure);
    // Every live main archive this version reads is part of the backup: several are
    // settled into one first. None readable is no main archive yet.
    leftOut_ = 0;
    const QList<ClipboardDriveBackup> mains = files_.readableMainArchives(*listed);
    std::optional<ClipboardDriveBackup> main;
    // The one main archive's revision as it is now: every path of the round reads it
    // (restore, delta, pull, fold, full) and takes this answer, one request a round.
    std::optional<DriveFileRevision> mainRevision;
    if (mains.size() == 1) {
        auto checking = client.fileRevision(mains.front().id);
        auto checked = co_await std::move(checking);
        if (auto failure = stopped(alive(), checked))
            co_return unexpected(*failure);
        // A listing that lags behind may still show one trashed since: a merge replaced
        // it, or the user deleted the backup. What it held is no longer the backup's,
        // and it is read no more than one the listing leaves out.
        if (!checked->trashed) {
            mainRevision = std::move(*checked);
            main = mainRevision->file;
        } else {
            mainArchivesFoundTrashed_.insert(mains.front().id);
        }
    }
    SettledMain settled{main.value_or(ClipboardDriveBackup()), true};
    if (mains.size() > 1) {
        auto merging = mergeMainArchives(mains, stop);
        const auto merged = co_await std::move(merging);
        if (auto failure = stopped(alive(), merged))
            co_return unexpected(*failure);
        if (*merged) {
            settled = **merged;
            main = settled.file;
        } else {
            main.reset();
        }
    }

    if (main && driveModificationTime(main->modifiedTime)) {
        auto delta = runDeltaPath(model, settled, stop);
        co_return co_await std::move(delta);
    }
    auto full = runFullPath(model, main, mainRevision, stop);
    co_return co_await std::move(full);
}

QCoro::Task<RoundResult> ClipboardDriveSyncRound::runFullPath(QPointer<ClipboardModel> model,
                                                              std::optional<ClipboardDriveBackup> main,
                                                              std::optional<DriveFileRevision> revision,
                                                              std::stop_token stop)
{
    QPointer<ClipboardDriveSyncRound> self(this);
    const auto alive = [&] { return self && model && !stop.stop_requested(); };
    DriveFileClient client = connection_.driveClient(stop);

    // Other computers' deletions wait in the deletions file: the new main archive takes
    // them, and so does the history with what it merges, or an item deleted elsewhere
    // would come back here (and into the archive) only because this round wrote it whole.
    auto refreshing = files_.refreshDeltaFiles(stop);
    const auto refreshed = co_await std::move(refreshing);
    if (auto failure = stopped(alive(), refreshed))
        co_return unexpected(*failure);
    auto loadingDeletions = files_.loadDeltaDeletedIDs(stop);
    const auto driveTombstones = co_await std::move(loadingDeletions);
    if (auto failure = stopped(alive(), driveTombstones))
        co_return unexpected(*failure);
    // One this version cannot read may delete any record: none of Drive's comes in.
    const QList<ClipboardDriveBackup> unreadableDeletions = files_.deltaFiles().unreadableDeletionsFiles();

    // The local selection with its payloads, checked as every reader would.
    std::vector<ClipboardRecord> selection = environment_.uploadPolicy().selection(model->items());
    auto making = model->backup().makeCloudRecords(std::move(selection));
    auto records = co_await std::move(making);
    if (auto failure = stopped(alive(), records))
        co_return unexpected(*failure);
    auto local = std::make_shared<CloudClipboardArchive>();
    local->records = std::move(*records);
    local->deletedIDs = uuidSet(model->deletedRecordIDs());
    local->deletedIDs.unite(*driveTombstones);
    const bool skipping = environment_.uploadPolicy().skipDuplicates;

    // A main archive on Drive is never written over (another computer's slower write
    // could land after any check): the combined archive is written as a new main
    // archive beside it, and a later round that lists both trashes the one it holds.
    CloudClipboardArchive driveArchive;
    if (main && !revision) {
        auto reading = client.fileRevision(main->id);
        auto read = co_await std::move(reading);
        if (auto failure = stopped(alive(), read))
            co_return unexpected(*failure);
        // Trashed since the listing: no longer part of the backup (see runSyncRound).
        if (!read->trashed)
            revision = std::move(*read);
    }
    if (revision) {
        auto loading = files_.mainArchiveOf(revision->file, true, stop);
        auto loaded = co_await std::move(loading);
        // One this version cannot read is left as it is: the new one is made without it.
        if (!loaded && alive() && ClipboardDriveDeltaFiles::isUnreadableFileError(loaded.error())) {
            files_.deltaFiles().markUnreadable(revision->file, loaded.error().description());
            revision.reset();
        } else {
            if (auto failure = stopped(alive(), loaded))
                co_return unexpected(*failure);
            if (loaded->has_value()) {
                driveArchive = std::move(**loaded);
                readMainArchives_.append(ReadMainArchive::of(revision->file, driveArchive));
            }
        }
    }

    // Combined and encoded off the GUI thread: fingerprints read every payload. An
    // archive over the readers' limit is never uploaded, so the backup stays readable.
    auto combineWork = [driveArchive, local, skipping] {
        struct Combined final {
            Expected<CheckedArchive, SyncError> checked;
            int duplicateCount = 0;
        };
        auto checkedLocal = encodeChecked(*local);
        if (!checkedLocal)
            return Combined{unexpected(checkedLocal.error()), 0};
        CombinedDriveArchive combined = combineDriveArchives(driveArchive, checkedLocal->archive, !skipping);
        return Combined{encodeChecked(std::move(combined.archive)), combined.duplicateCount};
    };
    auto combining = runOffGuiThread(std::move(combineWork));
    auto combined = co_await std::move(combining);
    if (auto failure = stopped(alive(), combined.checked))
        co_return unexpected(*failure);
    activity_.setDuplicateCount(combined.duplicateCount);

    std::optional<CheckedArchive> written = std::move(*combined.checked);
    // The revision known to hold what was written, under which copies are kept.
    std::optional<ClipboardDriveBackup> writtenRevision;
    const bool unchanged = revision && written->archive.deletedIDs == driveArchive.deletedIDs
        && written->archive.records == driveArchive.records;
    if (unchanged) {
        writtenRevision = revision->file;
    } else {
        auto creating = client.createBackup(written->json, ClipboardDriveUploadPolicy::mainArchiveName(), false);
        const auto created = co_await std::move(creating);
        if (auto failure = stopped(alive(), created))
            co_return unexpected(*failure);
        // The revision comes with Drive's answer to the creation (the listing's newest
        // main archive may be another computer's).
        if (created->has_value())
            writtenRevision = (*created)->file;
    }

    QByteArray mergedJson = written->json;
    ClipboardDriveDeltaFiles::UnloadedFiles unloaded;
    if (!unreadableDeletions.isEmpty()) {
        CloudClipboardArchive tombstones;
        tombstones.deletedIDs = written->archive.deletedIDs;
        mergedJson = tombstones.encoded();
        unloaded.unreadable = unreadableDeletions;
    }
    auto merging = mergeAndListBackups(model, std::move(mergedJson), stop);
    const auto merged = co_await std::move(merging);
    if (auto failure = stopped(alive(), merged))
        co_return unexpected(*failure);
    auto refreshingAgain = files_.refreshDeltaFiles(stop);
    const auto refreshedAgain = co_await std::move(refreshingAgain);
    if (auto failure = stopped(alive(), refreshedAgain))
        co_return unexpected(*failure);

    if (writtenRevision) {
        files_.setCachedArchive(CachedDriveArchive{*writtenRevision, written->archive});
        auto keeping = files_.saveCachedArchive(written->json, *writtenRevision);
        co_await std::move(keeping);
        if (!alive())
            co_return historyGone();
    }
    browser_.showWrittenMainArchive(written->archive, writtenRevision);

    const QString time = shortTimeNow(QLocale(QLocale::English, QLocale::UnitedStates));
    const qint64 count = static_cast<qint64>(written->archive.records.size());
    const QString synced =
        skipping ? englishMessage("Synced %lld cloud items · %lld identical items skipped · %@", count,
                                  static_cast<qint64>(activity_.duplicateCount()), time)
                 : englishMessage("Synced %lld cloud items · %lld identical items kept · %@", count,
                                  static_cast<qint64>(activity_.duplicateCount()), time);
    co_return files_.withUnloadedFiles(withOlderLeftOut(synced), unloaded);
}

QCoro::Task<RoundResult> ClipboardDriveSyncRound::runDeltaPath(QPointer<ClipboardModel> model,
                                                               SettledMain settled, std::stop_token stop)
{
    QPointer<ClipboardDriveSyncRound> self(this);
    const auto alive = [&] { return self && model && !stop.stop_requested(); };
    const ClipboardDriveBackup main = settled.file;
    auto refreshing = files_.refreshDeltaFiles(stop);
    auto refreshed = co_await std::move(refreshing);
    if (auto failure = stopped(alive(), refreshed))
        co_return unexpected(*failure);

    // Deletions from either side reach the deletions file and the history.
    auto loading = files_.loadDeltaDeletedIDs(stop);
    const auto driveTombstones = co_await std::move(loading);
    if (auto failure = stopped(alive(), driveTombstones))
        co_return unexpected(*failure);
    QSet<QUuid> deletions = *driveTombstones;
    deletions.unite(uuidSet(model->deletedRecordIDs()));
    // Deletions files another one holds go to the trash (see the main archives).
    auto tidying = files_.trashHeldDeletionsFiles(stop);
    const auto tidied = co_await std::move(tidying);
    if (auto failure = stopped(alive(), tidied))
        co_return unexpected(*failure);
    if (deletions != *driveTombstones) {
        auto saving = files_.saveDeltaDeletedIDs(deletions, stop);
        const auto saved = co_await std::move(saving);
        if (auto failure = stopped(alive(), saved))
            co_return unexpected(*failure);
        // The file keeps what another computer added meanwhile.
        deletions.unite(files_.deltaFiles().cachedDeltaDeletedIDs());
        auto again = files_.refreshDeltaFiles(stop);
        refreshed = co_await std::move(again);
        if (auto failure = stopped(alive(), refreshed))
            co_return unexpected(*failure);
    }
    if (!deletions.isEmpty()) {
        CloudClipboardArchive tombstones;
        tombstones.deletedIDs = deletions;
        auto merging = model->backup().mergeCloudBackup(tombstones.encoded(), stop);
        const auto merged = co_await std::move(merging);
        if (auto failure = stopped(alive(), merged))
            co_return unexpected(*failure);
    }
    if (model->items().empty()) {
        auto restore = runRestorePath(model, settled, deletions, stop);
        co_return co_await std::move(restore);
    }

    // Candidates: selected items of which Drive holds no record, in a delta file or in
    // the main archive. Only when some item has no delta file is the main archive read
    // (from memory, its disk copy, or downloaded once for a revision in neither).
    // An item file this version cannot read does not count: its item goes up again.
    QSet<QUuid> onDrive;
    for (const ClipboardDriveBackup& file : files_.deltaFiles().deltaFiles())
        if (const auto id = ClipboardDriveDeltaFiles::deltaRecordID(file); id && !files_.deltaFiles().isUnreadable(file))
            onDrive.insert(*id);
    const QSet<QUuid> listedItemIDs = onDrive;
    const ClipboardDriveUploadPolicy policy = environment_.uploadPolicy();
    std::vector<ClipboardRecord> selection = policy.selection(model->items());
    std::vector<ClipboardRecord> candidates = ClipboardDriveUploadPolicy::notOnDrive(std::move(selection), onDrive);
    std::optional<CloudClipboardArchive> mainArchive;
    if (!candidates.empty()) {
        auto reading = files_.mainArchiveOf(main, true, stop);
        auto read = co_await std::move(reading);
        // One this version cannot read holds no record it knows: every candidate goes up.
        if (!read && alive() && ClipboardDriveDeltaFiles::isUnreadableFileError(read.error()))
            read = std::optional<CloudClipboardArchive>();
        if (auto failure = stopped(alive(), read))
            co_return unexpected(*failure);
        mainArchive = std::move(*read);
        if (mainArchive) {
            for (const CloudClipboardRecord& record : mainArchive->records)
                onDrive.insert(record.id);
            // Deleted in the main archive's tombstones: not uploaded again (the pull
            // deletes it here).
            onDrive.unite(mainArchive->deletedIDs);
            candidates = ClipboardDriveUploadPolicy::notOnDrive(std::move(candidates), onDrive);
        }
    }

    ClipboardDriveDeltaFiles::UnloadedFiles unloaded;
    qint64 uploaded = 0;
    const bool hadCandidates = !candidates.empty();
    if (hadCandidates) {
        auto making = model->backup().makeCloudRecords(std::move(candidates));
        auto made = co_await std::move(making);
        if (auto failure = stopped(alive(), made))
            co_return unexpected(*failure);

        // The records the backup holds, against which the uploads are chosen on a worker
        // thread (counting kept copies reads every payload). A deleted record is not held.
        std::vector<CloudClipboardRecord> held;
        QSet<QUuid> deleted = deletions;
        if (mainArchive) {
            deleted.unite(mainArchive->deletedIDs);
            held = std::move(mainArchive->records);
        }
        // Only records whose item file is still listed: another computer may have trashed
        // it since (deleting the backup), and content no file holds is not backed up.
        for (const CloudClipboardRecord& record : files_.deltaFiles().cachedDeltaRecords())
            if (listedItemIDs.contains(record.id))
                held.push_back(record);
        std::erase_if(held, [&deleted](const CloudClipboardRecord& record) { return deleted.contains(record.id); });
        auto chooseWork = [records = std::move(*made), held = std::move(held), policy]() mutable {
            return policy.deltaUploads(std::move(records), held);
        };
        auto choosing = runOffGuiThread(std::move(chooseWork));
        const ClipboardDriveUploadPolicy::DeltaUploads chosen = co_await std::move(choosing);
        if (!alive())
            co_return historyGone();
        activity_.setDuplicateCount(chosen.identical);

        DriveFileClient client = connection_.driveClient(stop);
        for (const CloudClipboardRecord& record : chosen.uploads) {
            CloudClipboardArchive single;
            single.records.push_back(record);
            auto encoding = ClipboardDriveDeltaFiles::encodeArchiveOffGuiThread(std::move(single));
            const QByteArray json = co_await std::move(encoding);
            if (!alive())
                co_return historyGone();
            const QString name = ClipboardDriveUploadPolicy::deltaFileName(record.id);
            auto creating = client.createBackup(json, name, true);
            const auto created = co_await std::move(creating);
            if (auto failure = stopped(alive(), created))
                co_return unexpected(*failure);
            files_.deltaFiles().rememberRecord(record);
            if (*created)
                writtenItemFiles_.append(WrittenItemFile{(*created)->file, record.id});
        }
        uploaded = static_cast<qint64>(chosen.uploads.size());
        auto again = files_.refreshDeltaFiles(stop);
        refreshed = co_await std::move(again);
        if (auto failure = stopped(alive(), refreshed))
            co_return unexpected(*failure);
    }
    auto folding = foldPastThreshold(settled, stop);
    const auto folded = co_await std::move(folding);
    if (auto failure = stopped(alive(), folded))
        co_return unexpected(*failure);
    if (*folded)
        unloaded.add(**folded);

    auto listing = files_.refreshBackupList(stop);
    const auto listed = co_await std::move(listing);
    if (auto failure = stopped(alive(), listed))
        co_return unexpected(*failure);
    // What other computers backed up comes into this history.
    auto pulling = pullMissingRecords(model, std::optional<ClipboardDriveBackup>(main), deletions, stop);
    const auto pulled = co_await std::move(pulling);
    if (auto failure = stopped(alive(), pulled))
        co_return unexpected(*failure);
    unloaded.add(*pulled);
    browser_.refreshShownMainArchive();

    QString synced;
    if (!hadCandidates) {
        synced = KELMAR_MESSAGE("Google Drive backup is up to date");
    } else {
        const qint64 identical = static_cast<qint64>(activity_.duplicateCount());
        const QString time = shortTimeNow(QLocale());
        if (policy.skipDuplicates)
            synced = uploaded == 1 ? englishMessage("Synced %lld new item · %lld identical skipped · %@", uploaded, identical, time)
                                   : englishMessage("Synced %lld new items · %lld identical skipped · %@", uploaded, identical, time);
        else
            synced = uploaded == 1 ? englishMessage("Synced %lld new item · %lld identical kept · %@", uploaded, identical, time)
                                   : englishMessage("Synced %lld new items · %lld identical kept · %@", uploaded, identical, time);
    }
    co_return files_.withUnloadedFiles(withOlderLeftOut(synced), unloaded);
}

QCoro::Task<RoundResult> ClipboardDriveSyncRound::runRestorePath(QPointer<ClipboardModel> model,
                                                                 SettledMain settled, QSet<QUuid> deletions,
                                                                 std::stop_token stop)
{
    const ClipboardDriveBackup main = settled.file;
    QPointer<ClipboardDriveSyncRound> self(this);
    const auto alive = [&] { return self && model && !stop.stop_requested(); };
    // A main archive this version cannot read restores nothing, and stops nothing: the
    // item files are restored without it.
    auto reading = files_.mainArchiveOf(main, true, stop);
    auto read = co_await std::move(reading);
    if (!read && alive() && ClipboardDriveDeltaFiles::isUnreadableFileError(read.error()))
        read = std::optional<CloudClipboardArchive>(CloudClipboardArchive());
    if (auto failure = stopped(alive(), read))
        co_return unexpected(*failure);
    if (!read->has_value())
        co_return unexpected(SyncError(SyncError::Kind::invalidBackup).description());
    CloudClipboardArchive archive = std::move(**read);

    // Item files that cannot be loaded never stop the others; the status names them,
    // and a later round brings those that were only out of reach.
    auto loadingDeltas = browser_.loadMissingDeltaRecords(stop);
    const auto loadedDeltas = co_await std::move(loadingDeltas);
    if (auto failure = stopped(alive(), loadedDeltas))
        co_return unexpected(*failure);

    // A deletions file this version cannot read may delete any of the records: none is
    // restored while one is listed. They wait on Drive, and the status names the file.
    const QList<ClipboardDriveBackup> unreadableDeletions = files_.deltaFiles().unreadableDeletionsFiles();
    // Joined, limited and encoded on a worker: the backup may hold thousands of records.
    auto chooseWork = [archive = std::move(archive), deltaRecords = files_.deltaFiles().cachedDeltaRecords(),
                       deltaDeletedIDs = files_.deltaFiles().cachedDeltaDeletedIDs(), deletions = std::move(deletions),
                       withhold = !unreadableDeletions.isEmpty()] {
        return chooseRestoredRecords(archive, deltaRecords, deltaDeletedIDs, deletions, withhold);
    };
    auto choosing = runOffGuiThread(std::move(chooseWork));
    const RestoredRecords restored = co_await std::move(choosing);
    if (!alive())
        co_return historyGone();
    const QSet<QUuid>& restoredIDs = restored.ids;
    qint64 total = restored.total;
    const QByteArray& json = restored.json;
    auto merging = mergeAndListBackups(model, json, stop);
    const auto merged = co_await std::move(merging);
    if (auto failure = stopped(alive(), merged))
        co_return unexpected(*failure);
    // An emptied history restores nothing and uploads nothing, round after round: item
    // files are folded and tidied here too, or those of deleted items would stay for good.
    ClipboardDriveDeltaFiles::UnloadedFiles unloaded = *loadedDeltas;
    if (restored.withheld) {
        ClipboardDriveDeltaFiles::UnloadedFiles withheldBy;
        withheldBy.unreadable = unreadableDeletions;
        unloaded.add(withheldBy);
    }
    auto tidying = foldPastThreshold(settled, stop);
    const auto tidied = co_await std::move(tidying);
    if (auto failure = stopped(alive(), tidied))
        co_return unexpected(*failure);
    if (*tidied) {
        unloaded.add(**tidied);
        // Listed again, so the round's claim rests on the files Drive now shows.
        auto listing = files_.refreshBackupList(stop);
        const auto listed = co_await std::move(listing);
        if (auto failure = stopped(alive(), listed))
            co_return unexpected(*failure);
    }
    // A deletions file the restore's listing did not show yet (it lags, or shifted while
    // it was read page by page) may have come to light since: its items go before the
    // round says what it restored.
    auto deleting = deleteItemsOfTombstonesRead(model, stop);
    const auto deleted = co_await std::move(deleting);
    if (auto failure = stopped(alive(), deleted))
        co_return unexpected(*failure);
    for (const QUuid& id : *deleted)
        total -= restoredIDs.contains(id) ? 1 : 0;
    qint64 kept = 0;
    for (const ClipboardRecord& item : model->items())
        if (restoredIDs.contains(item.id))
            ++kept;
    const QString text = kept == total
        ? englishMessage("Restored %lld items from Google Drive", total)
        : englishMessage("Restored %lld items from Google Drive · %lld older items left out", kept, total - kept);
    co_return files_.withUnloadedFiles(withOlderLeftOut(text), unloaded);
}

} // namespace kelmar

#include "moc_clipboard_drive_sync_round.cpp"
