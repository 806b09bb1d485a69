// Bringing what other computers backed up into this history: each delta round merges
// the backed-up records the history lacks, from the main archive and the item files,
// without those any tombstone names. Only item files of records the history does not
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
                       deletions = std::move(deletions), withhold = !unreadableDeletions.isEmpty()] {
        std::vector<CloudClipboardRecord> records = ClipboardDriveDeltaFiles::mergedRecords(main, deltaRecords, deletedIDs);
        std::erase_if(records, [&known](const CloudClipboardRecord& record) { return known.contains(record.id); });
        PulledRecords pulled;
        CloudClipboardArchive missing;
        missing.records = recordsTheHistoryKeeps(std::move(records), items, limit);
        pulled.withheld = withhold && !missing.records.empty();
        if (withhold)
            missing.records.clear();
        missing.deletedIDs = deletions;
        // Tombstones the main archive holds delete here too, as a restore reads them: an
        // item every reader of the backup takes for deleted does not stay in this history.
        bool tombstoned = false;
        if (main) {
            for (const ClipboardRecord& item : items)
                tombstoned = tombstoned || main->deletedIDs.contains(item.id);
            if (tombstoned)
                missing.deletedIDs.unite(main->deletedIDs);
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

} // namespace kelmar
