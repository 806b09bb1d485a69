// One sync round between the local history and the Drive backup, and the debounced
// automatic round after history saves.
//
// A round takes one of three paths: the full path writes the whole main archive (no
// main archive yet, or its modification time cannot be read); the delta path keeps the
// deletions file in step and uploads each new item as its own delta file; the restore
// path (a delta round that finds the history empty) merges the whole backup into the
// history. Decoding, encoding, combining and fingerprinting large archives run on
// worker threads; the engine's state changes only on the GUI thread, between steps.
#include "drive/clipboard_google_drive_sync.h"
#include "drive/uuid_set.h"

#include "drive/clipboard_drive_combine.h"
#include "drive/clipboard_drive_record_limits.h"
#include "drive/clipboard_drive_upload_policy.h"
#include "platform/log_categories.h"
#include "history/clipboard_model.h"
#include "platform/message_format.h"
#include "platform/off_gui_thread.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

#include <QLocale>
#include <QRegularExpression>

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

// Whether the round ends after a step, and with which text: the engine or the history
// went away, or the step failed.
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
// thread: what every reader would accept, or invalidBackup.
struct CheckedArchive final {
    CloudClipboardArchive archive;
    QByteArray json;
};
Expected<CheckedArchive, SyncError> encodeChecked(CloudClipboardArchive archive)
{
    QByteArray json = archive.encoded();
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
};
RestoredRecords chooseRestoredRecords(const CloudClipboardArchive& archive,
                                      const QHash<QUuid, CloudClipboardRecord>& deltaRecords,
                                      const QSet<QUuid>& deltaDeletedIDs, const QSet<QUuid>& deletions)
{
    // The main archive and the delta files together may hold more records than the
    // history takes in one merge: the newest ones are restored, and the text says how
    // many older ones were left out (the history's own item limit may leave out more).
    std::vector<CloudClipboardRecord> backedUp =
        ClipboardDriveDeltaFiles::mergedRecords(archive, deltaRecords, deltaDeletedIDs);
    RestoredRecords chosen;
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

void ClipboardGoogleDriveSync::scheduleSync(ClipboardModel& model)
{
    if (!Settings::read(*environment_.defaults, Settings::autoSync))
        return;
    if (!isConnected_ || isSyncing_)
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

bool ClipboardGoogleDriveSync::hasScheduledSync() const
{
    return scheduledSync_ && scheduledSync_->isActive();
}

QCoro::Task<void> ClipboardGoogleDriveSync::syncNow(ClipboardModel& model)
{
    if (!isConnected_ || isSyncing_)
        co_return;
    // Set before the first suspension, so no second round or operation can start.
    setSyncing(true);
    setStatus(KELMAR_MESSAGE("Syncing clipboard history…"));
    QPointer<ClipboardGoogleDriveSync> self(this);
    auto round = runSyncRound(QPointer<ClipboardModel>(&model));
    const RoundResult result = co_await std::move(round);
    if (!self)
        co_return;
    if (!isConnected_) {
        // Disconnected meanwhile: its requests were ended, and "Not connected" stays.
        setSyncing(false);
        co_return;
    }
    if (result)
        setStatus(*result);
    else {
        qCWarning(lcDrive).noquote() << "A sync round failed:" << result.error();
        setStatus(englishMessage("Sync failed: %@", result.error()));
    }
    setSyncing(false);
}

QCoro::Task<Expected<void, SyncError>> ClipboardGoogleDriveSync::refreshBackupList()
{
    QPointer<ClipboardGoogleDriveSync> self(this);
    DriveFileClient client = driveClient();
    auto listing = client.listBackups();
    auto listed = co_await std::move(listing);
    if (!listed)
        co_return unexpected(listed.error());
    if (self)
        setBackups(std::move(*listed));
    co_return {};
}

QCoro::Task<Expected<void, QString>> ClipboardGoogleDriveSync::mergeAndListBackups(QPointer<ClipboardModel> model,
                                                                                 QByteArray json)
{
    QPointer<ClipboardGoogleDriveSync> self(this);
    const auto alive = [&] { return self && model; };
    if (!alive())
        co_return historyGone();
    auto merging = model->mergeCloudBackup(std::move(json));
    const auto merged = co_await std::move(merging);
    if (auto failure = stopped(alive(), merged))
        co_return unexpected(*failure);
    auto listing = refreshBackupList();
    const auto listed = co_await std::move(listing);
    if (auto failure = stopped(alive(), listed))
        co_return unexpected(*failure);
    co_return {};
}

QCoro::Task<RoundResult> ClipboardGoogleDriveSync::runSyncRound(QPointer<ClipboardModel> model)
{
    QPointer<ClipboardGoogleDriveSync> self(this);
    const auto alive = [&] { return self && model; };
    co_await loadAccountIdentity();
    if (!alive())
        co_return historyGone();

    DriveFileClient client = driveClient();
    auto listing = client.listBackups();
    const auto listed = co_await std::move(listing);
    if (auto failure = stopped(alive(), listed))
        co_return unexpected(*failure);
    const std::optional<ClipboardDriveBackup> main = ClipboardDriveUploadPolicy::mainArchiveIn(*listed);

    const std::optional<QDateTime> cutoff = main ? driveModificationTime(main->modifiedTime) : std::nullopt;
    if (main && cutoff) {
        auto delta = runDeltaPath(model, *main, *cutoff);
        co_return co_await std::move(delta);
    }
    auto full = runFullPath(model, main);
    co_return co_await std::move(full);
}

QCoro::Task<RoundResult> ClipboardGoogleDriveSync::runFullPath(QPointer<ClipboardModel> model,
                                                              std::optional<ClipboardDriveBackup> main)
{
    QPointer<ClipboardGoogleDriveSync> self(this);
    const auto alive = [&] { return self && model; };
    DriveFileClient client = driveClient();

    // The archive on Drive: the one in memory when it is the same revision.
    CloudClipboardArchive driveArchive;
    if (main && cachedArchive_ && ClipboardDriveDeltaFiles::matches(cachedArchive_->file, *main)) {
        driveArchive = cachedArchive_->archive;
    } else if (main) {
        auto download = client.downloadBackup(main->id);
        auto bytes = co_await std::move(download);
        if (auto failure = stopped(alive(), bytes))
            co_return unexpected(*failure);
        if (bytes->has_value()) {
            auto decoding = decodeArchiveOffMain(**bytes);
            auto decoded = co_await std::move(decoding);
            if (auto failure = stopped(alive(), decoded))
                co_return unexpected(*failure);
            driveArchive = std::move(*decoded);
            setCachedArchive(CachedDriveArchive{*main, driveArchive});
        }
    }

    // The local selection with its payloads, checked as every reader would.
    auto making = model->makeCloudRecords(uploadPolicy().selection(*model));
    auto records = co_await std::move(making);
    if (auto failure = stopped(alive(), records))
        co_return unexpected(*failure);
    CloudClipboardArchive local;
    local.records = std::move(*records);
    local.deletedIDs = uuidSet(model->deletedRecordIDs());

    // Combined and encoded off the GUI thread: fingerprints read every payload. An
    // archive over the readers' limit is never uploaded, so the backup stays readable.
    const bool skipping = skipDuplicates();
    auto combineWork = [driveArchive = std::move(driveArchive), local = std::move(local), skipping] {
        struct Combined final {
            Expected<CheckedArchive, SyncError> checked;
            int duplicateCount = 0;
        };
        auto checkedLocal = encodeChecked(local);
        if (!checkedLocal)
            return Combined{unexpected(checkedLocal.error()), 0};
        CombinedDriveArchive combined = combineDriveArchives(driveArchive, checkedLocal->archive, skipping);
        return Combined{encodeChecked(std::move(combined.archive)), combined.duplicateCount};
    };
    auto combining = runOffGuiThread(std::move(combineWork));
    auto combined = co_await std::move(combining);
    if (auto failure = stopped(alive(), combined.checked))
        co_return unexpected(*failure);
    setDuplicateCount(combined.duplicateCount);
    const CheckedArchive& written = *combined.checked;

    Expected<void, SyncError> uploaded;
    if (main)
        uploaded = co_await client.updateBackup(main->id, written.json);
    else
        uploaded = co_await client.createBackup(written.json, ClipboardDriveUploadPolicy::mainArchiveName(), false);
    if (auto failure = stopped(alive(), uploaded))
        co_return unexpected(*failure);

    auto merging = mergeAndListBackups(model, written.json);
    const auto merged = co_await std::move(merging);
    if (auto failure = stopped(alive(), merged))
        co_return unexpected(*failure);
    auto refreshing = refreshDeltaFiles();
    const auto refreshed = co_await std::move(refreshing);
    if (auto failure = stopped(alive(), refreshed))
        co_return unexpected(*failure);

    if (const std::optional<ClipboardDriveBackup> newMain = ClipboardDriveUploadPolicy::mainArchiveIn(backups_)) {
        setCachedArchive(CachedDriveArchive{*newMain, written.archive});
        auto keeping = saveCachedArchive(written.json, *newMain);
        co_await std::move(keeping);
        if (!alive())
            co_return historyGone();
    }
    if (selectedBackup_) {
        for (const ClipboardDriveBackup& file : backups_)
            if (file.id == selectedBackup_->id && ClipboardDriveUploadPolicy::isMainArchive(file)) {
                setSelectedBackup(file);
                setPreviewRecords(written.archive.records);
                break;
            }
    }

    const QString time = shortTimeNow(QLocale(QLocale::English, QLocale::UnitedStates));
    const qint64 count = static_cast<qint64>(written.archive.records.size());
    if (skipDuplicates())
        co_return englishMessage("Synced %lld cloud items · %lld identical items skipped · %@", count,
                                 static_cast<qint64>(duplicateCount_), time);
    co_return englishMessage("Synced %lld cloud items · %lld identical items kept · %@", count,
                             static_cast<qint64>(duplicateCount_), time);
}

QCoro::Task<RoundResult> ClipboardGoogleDriveSync::runDeltaPath(QPointer<ClipboardModel> model,
                                                               ClipboardDriveBackup main, QDateTime cutoff)
{
    QPointer<ClipboardGoogleDriveSync> self(this);
    const auto alive = [&] { return self && model; };
    auto refreshing = refreshDeltaFiles();
    auto refreshed = co_await std::move(refreshing);
    if (auto failure = stopped(alive(), refreshed))
        co_return unexpected(*failure);

    // Deletions from either side reach the deletions file and the history.
    auto loading = loadDeltaDeletedIDs();
    const auto driveTombstones = co_await std::move(loading);
    if (auto failure = stopped(alive(), driveTombstones))
        co_return unexpected(*failure);
    QSet<QUuid> deletions = *driveTombstones;
    deletions.unite(uuidSet(model->deletedRecordIDs()));
    if (deletions != *driveTombstones) {
        auto saving = saveDeltaDeletedIDs(deletions);
        const auto saved = co_await std::move(saving);
        if (auto failure = stopped(alive(), saved))
            co_return unexpected(*failure);
        auto again = refreshDeltaFiles();
        refreshed = co_await std::move(again);
        if (auto failure = stopped(alive(), refreshed))
            co_return unexpected(*failure);
    }
    if (!deletions.isEmpty()) {
        CloudClipboardArchive tombstones;
        tombstones.deletedIDs = deletions;
        auto merging = model->mergeCloudBackup(tombstones.encoded());
        const auto merged = co_await std::move(merging);
        if (auto failure = stopped(alive(), merged))
            co_return unexpected(*failure);
    }
    if (model->items().empty()) {
        auto restore = runRestorePath(model, main, deletions);
        co_return co_await std::move(restore);
    }

    // Candidates: selected items without a delta file; with the pinned-only setting
    // switched off, only those created after the main archive was last written.
    QSet<QUuid> backedUp;
    for (const ClipboardDriveBackup& file : deltaFiles_.deltaFiles())
        if (const auto id = ClipboardDriveDeltaFiles::deltaRecordID(file))
            backedUp.insert(*id);
    const ClipboardDriveUploadPolicy policy = uploadPolicy();
    const bool usesCutoff = !policy.pinnedOnly;
    const Timestamp cutoffTime = Timestamp::fromDateTime(cutoff);
    std::vector<ClipboardRecord> candidates;
    for (const ClipboardRecord& item : policy.selection(*model))
        if (!backedUp.contains(item.id) && (!usesCutoff || item.createdAt > cutoffTime))
            candidates.push_back(item);

    if (candidates.empty()) {
        auto listing = refreshBackupList();
        const auto listed = co_await std::move(listing);
        if (auto failure = stopped(alive(), listed))
            co_return unexpected(*failure);
        if (selectedBackup_ && ClipboardDriveUploadPolicy::isMainArchive(*selectedBackup_))
            setPreviewRecords(mergedPreviewRecords(cachedArchive_ ? std::optional(cachedArchive_->archive) : std::nullopt));
        co_return QString(KELMAR_MESSAGE("Google Drive backup is up to date"));
    }

    const std::size_t candidateCount = candidates.size();
    auto making = model->makeCloudRecords(std::move(candidates));
    auto made = co_await std::move(making);
    if (auto failure = stopped(alive(), made))
        co_return unexpected(*failure);

    // Items whose content the backup already holds are not uploaded again. After a
    // relaunch the main archive is not in memory yet: its sealed disk copy is read (and
    // only a revision in neither cache is downloaded), so items it holds are not
    // uploaded once more as delta files.
    if (!cachedArchive_ || !ClipboardDriveDeltaFiles::matches(cachedArchive_->file, main)) {
        auto reading = mainArchiveOf(main, true);
        const auto read = co_await std::move(reading);
        if (auto failure = stopped(alive(), read))
            co_return unexpected(*failure);
    }
    std::vector<CloudClipboardRecord> inMain;
    std::vector<CloudClipboardRecord> inDeltas;
    if (cachedArchive_ && cachedArchive_->file.id == main.id) {
        inMain = cachedArchive_->archive.records;
        if (policy.skipDuplicates)
            for (const CloudClipboardRecord& record : deltaFiles_.cachedDeltaRecords())
                inDeltas.push_back(record);
    }
    auto chooseWork = [records = std::move(*made), inMain = std::move(inMain), inDeltas = std::move(inDeltas), policy] {
        return policy.deltaUploads(records, inMain, inDeltas);
    };
    auto choosing = runOffGuiThread(std::move(chooseWork));
    const std::vector<CloudClipboardRecord> uploads = co_await std::move(choosing);
    if (!alive())
        co_return historyGone();
    setDuplicateCount(static_cast<int>(candidateCount - uploads.size()));

    DriveFileClient client = driveClient();
    for (const CloudClipboardRecord& record : uploads) {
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
        deltaFiles_.rememberRecord(record);
    }
    auto again = refreshDeltaFiles();
    refreshed = co_await std::move(again);
    if (auto failure = stopped(alive(), refreshed))
        co_return unexpected(*failure);
    qsizetype itemFiles = 0;
    for (const ClipboardDriveBackup& file : deltaFiles_.deltaFiles())
        if (ClipboardDriveDeltaFiles::deltaRecordID(file))
            ++itemFiles;
    if (itemFiles > environment_.deltaFoldThreshold) {
        auto folding = foldDeltaFiles(main);
        const auto folded = co_await std::move(folding);
        if (auto failure = stopped(alive(), folded))
            co_return unexpected(*failure);
    }

    auto listing = refreshBackupList();
    const auto listed = co_await std::move(listing);
    if (auto failure = stopped(alive(), listed))
        co_return unexpected(*failure);
    if (selectedBackup_ && ClipboardDriveUploadPolicy::isMainArchive(*selectedBackup_))
        setPreviewRecords(mergedPreviewRecords(cachedArchive_ ? std::optional(cachedArchive_->archive) : std::nullopt));

    const qint64 uploaded = static_cast<qint64>(uploads.size());
    const QString time = shortTimeNow(QLocale());
    if (uploaded == 1)
        co_return englishMessage("Synced %lld new item · %lld identical skipped · %@", uploaded,
                                 static_cast<qint64>(duplicateCount_), time);
    co_return englishMessage("Synced %lld new items · %lld identical skipped · %@", uploaded,
                             static_cast<qint64>(duplicateCount_), time);
}

QCoro::Task<RoundResult> ClipboardGoogleDriveSync::runRestorePath(QPointer<ClipboardModel> model,
                                                                 ClipboardDriveBackup main, QSet<QUuid> deletions)
{
    QPointer<ClipboardGoogleDriveSync> self(this);
    const auto alive = [&] { return self && model; };
    DriveFileClient client = driveClient();
    auto download = client.downloadBackup(main.id);
    auto bytes = co_await std::move(download);
    if (auto failure = stopped(alive(), bytes))
        co_return unexpected(*failure);
    if (!bytes->has_value())
        co_return unexpected(SyncError(SyncError::Kind::invalidBackup).description());
    auto decoding = decodeArchiveOffMain(**bytes);
    auto decoded = co_await std::move(decoding);
    if (auto failure = stopped(alive(), decoded))
        co_return unexpected(*failure);
    CloudClipboardArchive archive = std::move(*decoded);
    setCachedArchive(CachedDriveArchive{main, archive});
    auto keeping = saveCachedArchive(**bytes, main);
    co_await std::move(keeping);
    if (!alive())
        co_return historyGone();

    auto loadingDeltas = loadMissingDeltaRecords();
    co_await std::move(loadingDeltas);
    if (!alive())
        co_return historyGone();

    // Joined, limited and encoded on a worker: the backup may hold thousands of records.
    auto chooseWork = [archive = std::move(archive), deltaRecords = deltaFiles_.cachedDeltaRecords(),
                       deltaDeletedIDs = deltaFiles_.cachedDeltaDeletedIDs(), deletions = std::move(deletions)] {
        return chooseRestoredRecords(archive, deltaRecords, deltaDeletedIDs, deletions);
    };
    auto choosing = runOffGuiThread(std::move(chooseWork));
    const RestoredRecords restored = co_await std::move(choosing);
    if (!alive())
        co_return historyGone();
    const QSet<QUuid>& restoredIDs = restored.ids;
    const qint64 total = restored.total;
    const QByteArray& json = restored.json;
    auto merging = mergeAndListBackups(model, json);
    const auto merged = co_await std::move(merging);
    if (auto failure = stopped(alive(), merged))
        co_return unexpected(*failure);
    qint64 kept = 0;
    for (const ClipboardRecord& item : model->items())
        if (restoredIDs.contains(item.id))
            ++kept;
    if (kept == total)
        co_return englishMessage("Restored %lld items from Google Drive", total);
    co_return englishMessage("Restored %lld items from Google Drive · %lld older items left out", kept, total - kept);
}

} // namespace kelmar
