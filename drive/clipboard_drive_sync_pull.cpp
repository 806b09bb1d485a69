// Bringing what other computers backed up into this history: each delta round merges
// the backed-up records the history lacks, from the main archive and the item files,
// without those any tombstone names or this history's expiry would remove at once (its
// retention, not a deletion: they stay on Drive for the others). Only item files of records the history does not
// know are downloaded (each once per session), and the main archive only when its
// revision is in neither the memory nor the disk copy.
#include "drive/clipboard_drive_sync_round.h"

#include "drive/clipboard_drive_backup_files.h"
#include "drive/clipboard_drive_connection.h"
#include "drive/uuid_set.h"

#include "drive/clipboard_drive_record_limits.h"
#include "history/clipboard_history_backup.h"
#include "history/clipboard_model.h"
#include "platform/off_gui_thread.h"

#include <algorithm>

namespace kelmar {
namespace {

// What a pull merges, chosen and encoded off the GUI thread.
struct PulledRecords final {
    QByteArray json;
    bool any = false;
    bool withheld = false; // records were held back for a deletions file not read
};

} // namespace

QCoro::Task<Expected<ClipboardDriveDeltaFiles::UnloadedFiles, QString>>
ClipboardDriveSyncRound::pullMissingRecords(QPointer<ClipboardModel> model, std::optional<ClipboardDriveBackup> main,
                                            QSet<QUuid> deletions, std::stop_token stop)
{
    QPointer<ClipboardDriveSyncRound> self(this);
    const auto ended = [&] { return !self || !model || stop.stop_requested(); };
    // The round went away, or its connection ended; nobody reads the text.
    const auto interrupted = [] { return unexpected(SyncError(SyncError::Kind::signInCancelled).description()); };

    // Known here already: the history's items and every tombstone.
    QSet<QUuid> known = deletions;
    known.unite(uuidSet(model->deletedRecordIDs()));
    for (const ClipboardRecord& item : model->items())
        known.insert(item.id);

    DriveFileClient client = connection_.driveClient(stop);
    auto loading = files_.deltaFiles().loadMissingItemRecords(client, [known](const QUuid& id) { return !known.contains(id); });
    const auto loaded = co_await std::move(loading);
    if (ended())
        co_return interrupted();
    if (!loaded)
        co_return unexpected(loaded.error().description());

    // The round's main archive; one this version cannot read is left out (and named once).
    std::optional<CloudClipboardArchive> mainArchive;
    if (main) {
        auto reading = files_.mainArchiveOf(*main, true, stop);
        auto read = co_await std::move(reading);
        if (ended())
            co_return interrupted();
        if (!read && !ClipboardDriveDeltaFiles::isUnreadableFileError(read.error()))
            co_return unexpected(read.error().description());
        if (read)
            mainArchive = std::move(*read);
    }

    QSet<QUuid> deletedIDs = files_.deltaFiles().cachedDeltaDeletedIDs();
    deletedIDs.unite(deletions);
    // A deletions file this version cannot read may delete any record the history lacks:
    // none comes in while one is listed (they wait on Drive); known tombstones still apply.
    const QList<ClipboardDriveBackup> unreadableDeletions = files_.deltaFiles().unreadableDeletionsFiles();
    // The main archive may hold thousands of records: joined and chosen on a worker.
    auto chooseWork = [main = std::move(mainArchive), deltaRecords = files_.deltaFiles().cachedDeltaRecords(),
                       deletedIDs, known = std::move(known), items = model->items(), limit = model->maximumItems(),
                       expiry = model->expiry(), deletions = std::move(deletions),
                       withhold = !unreadableDeletions.isEmpty()] {
        std::vector<CloudClipboardRecord> records = ClipboardDriveDeltaFiles::mergedRecords(main, deltaRecords, deletedIDs);
        // Neither what the history holds nor what its own expiry would remove at once: an
        // expired item stays on Drive for the computers that keep it, and is not brought
        // here round after round.
        std::erase_if(records, [&known, &expiry](const CloudClipboardRecord& record) {
            return known.contains(record.id) || expiry.removes(record.createdAt, record.isPinned);
        });
        PulledRecords pulled;
        CloudClipboardArchive missing;
        missing.records = recordsTheHistoryKeeps(std::move(records), items, limit);
        pulled.withheld = withhold && !missing.records.empty();
        if (withhold)
            missing.records.clear();
        missing.deletedIDs = deletions;
        // A tombstone read since the round began (a deletions file its listings showed
        // only later) deletes here too, as do the main archive's, as a restore reads them:
        // an item every reader of the backup takes for deleted does not stay in this history.
        bool tombstoned = false;
        for (const ClipboardRecord& item : items)
            if (deletedIDs.contains(item.id)) {
                missing.deletedIDs.insert(item.id);
                tombstoned = true;
            }
        if (main && std::any_of(items.begin(), items.end(), [&main](const ClipboardRecord& item) {
                return main->deletedIDs.contains(item.id);
            })) {
            missing.deletedIDs.unite(main->deletedIDs);
            tombstoned = true;
        }
        pulled.any = !missing.records.empty() || tombstoned;
        if (pulled.any)
            pulled.json = missing.encoded();
        return pulled;
    };
    auto choosing = runOffGuiThread(std::move(chooseWork));
    PulledRecords pulled = co_await std::move(choosing);
    if (ended())
        co_return interrupted();
    if (pulled.any) {
        auto merging = model->backup().mergeCloudBackup(std::move(pulled.json), stop);
        const auto merged = co_await std::move(merging);
        if (ended())
            co_return interrupted();
        if (!merged)
            co_return unexpected(merged.error().description());
    }
    ClipboardDriveDeltaFiles::UnloadedFiles unloaded = *loaded;
    if (pulled.withheld) {
        ClipboardDriveDeltaFiles::UnloadedFiles withheldBy;
        withheldBy.unreadable = unreadableDeletions;
        unloaded.add(withheldBy);
    }
    co_return unloaded;
}

QCoro::Task<Expected<QSet<QUuid>, QString>> ClipboardDriveSyncRound::deleteItemsOfTombstonesRead(QPointer<ClipboardModel> model,
                                                                                               std::stop_token stop)
{
    CloudClipboardArchive tombstones;
    const QSet<QUuid>& read = files_.deltaFiles().cachedDeltaDeletedIDs();
    for (const ClipboardRecord& item : model->items())
        if (read.contains(item.id))
            tombstones.deletedIDs.insert(item.id);
    if (tombstones.deletedIDs.isEmpty())
        co_return QSet<QUuid>();
    QPointer<ClipboardDriveSyncRound> self(this);
    auto merging = model->backup().mergeCloudBackup(tombstones.encoded(), stop);
    const auto merged = co_await std::move(merging);
    if (!self || !model || stop.stop_requested())
        co_return unexpected(SyncError(SyncError::Kind::signInCancelled).description());
    if (!merged)
        co_return unexpected(merged.error().description());
    co_return tombstones.deletedIDs;
}

} // namespace kelmar
