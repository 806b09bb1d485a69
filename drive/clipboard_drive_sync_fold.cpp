// Folding delta files into the main archive. Without it every new item adds a delta
// file for good, and a backup could grow past what any computer can list quickly or
// restore.
//
// Other computers fold too. The fold reads the main archive's revision, then its content
// and the item files known now, and hands the folded archive to publishMergedArchive:
// it is written only while the archive is still the revision read, and an item file goes
// to the trash only when its record is in the archive that is on Drive after the write.
// A change in between starts the fold over from the archive on Drive then; a failure or
// an interruption leaves every record on Drive (twice, which readers accept).
#include "drive/clipboard_drive_sync_round.h"

#include "drive/clipboard_drive_activity.h"
#include "drive/clipboard_drive_backup_browser.h"
#include "drive/clipboard_drive_backup_files.h"
#include "drive/clipboard_drive_connection.h"

#include "drive/clipboard_drive_record_limits.h"
#include "drive/clipboard_drive_upload_policy.h"
#include "drive/drive_shared_file_rewrite.h"
#include "platform/log_categories.h"
#include "platform/off_gui_thread.h"

#include <QPointer>

namespace kelmar {
namespace {

// The round went away, or the connection the fold worked for ended; nobody reads the text.
SyncError foldInterrupted()
{
    return SyncError(SyncError::Kind::signInCancelled);
}

struct FoldedMainArchive final {
    FoldedDriveArchive folded;
    QByteArray json;
};

// The folded item files whose records the written archive holds, or deletes.
QList<ClipboardDriveBackup> filesHeldBy(const QList<ClipboardDriveBackup>& folded, const CloudClipboardArchive& written)
{
    QSet<QUuid> held = written.deletedIDs;
    for (const CloudClipboardRecord& record : written.records)
        held.insert(record.id);
    QList<ClipboardDriveBackup> files;
    for (const ClipboardDriveBackup& file : folded)
        if (const std::optional<QUuid> id = ClipboardDriveDeltaFiles::deltaRecordID(file); id && held.contains(*id))
            files.append(file);
    return files;
}

} // namespace

QCoro::Task<Expected<ClipboardDriveSyncRound::FoldOutcome, SyncError>>
ClipboardDriveSyncRound::foldDeltaFiles(ClipboardDriveBackup main, std::stop_token stop)
{
    FoldOutcome outcome;
    QPointer<ClipboardDriveSyncRound> self(this);
    const auto ended = [&] { return !self || stop.stop_requested(); };
    DriveFileClient client = connection_.driveClient(stop);
    for (int attempt = 0; attempt < maximumSharedFileRewrites; ++attempt) {
        // The revision first, then its content: content newer than the revision read
        // only makes the check before the write start the fold over.
        auto reading = client.fileRevision(main.id);
        const auto revision = co_await std::move(reading);
        if (ended())
            co_return unexpected(foldInterrupted());
        if (!revision)
            co_return unexpected(revision.error());
        auto loadingBase = files_.mainArchiveOf(revision->file, true, stop);
        auto base = co_await std::move(loadingBase);
        if (ended())
            co_return unexpected(foldInterrupted());
        if (!base)
            co_return unexpected(base.error());
        if (!base->has_value())
            co_return unexpected(SyncError(SyncError::Kind::invalidBackup));

        // Listed again: another computer may have folded and trashed files meanwhile.
        auto refreshing = files_.refreshDeltaFiles(stop);
        const auto refreshed = co_await std::move(refreshing);
        if (ended())
            co_return unexpected(foldInterrupted());
        if (!refreshed)
            co_return unexpected(refreshed.error());
        auto loading = files_.deltaFiles().loadMissingRecords(client);
        const auto loaded = co_await std::move(loading);
        if (ended())
            co_return unexpected(foldInterrupted());
        if (!loaded)
            co_return unexpected(loaded.error());
        // Found unreadable once, reported once; failed downloads as the last attempt left them.
        outcome.unloaded.unreadable.append(loaded->unreadable);
        outcome.unloaded.failed = loaded->failed;

        // The item files whose records are known now are the ones folded; files uploaded
        // meanwhile by another computer stay for a later fold.
        QList<ClipboardDriveBackup> folded;
        std::vector<CloudClipboardRecord> records;
        for (const ClipboardDriveBackup& file : files_.deltaFiles().deltaFiles()) {
            const std::optional<QUuid> id = ClipboardDriveDeltaFiles::deltaRecordID(file);
            if (!id)
                continue;
            const auto record = files_.deltaFiles().cachedDeltaRecords().constFind(*id);
            if (record == files_.deltaFiles().cachedDeltaRecords().cend())
                continue;
            folded.append(file);
            records.push_back(*record);
        }

        auto foldWork = [mainRecords = std::move(**base), records = std::move(records),
                         deletions = files_.deltaFiles().cachedDeltaDeletedIDs()] {
            FoldedDriveArchive result = foldDeltaRecords(mainRecords, records, deletions);
            QByteArray json = result.changed ? result.archive.encoded() : QByteArray();
            return FoldedMainArchive{std::move(result), std::move(json)};
        };
        auto folding = runOffGuiThread(std::move(foldWork));
        FoldedMainArchive written = co_await std::move(folding);
        if (ended())
            co_return unexpected(foldInterrupted());
        if (!written.folded.archive.isValid())
            co_return unexpected(SyncError(SyncError::Kind::invalidBackup));

        // Only the item files whose records the folded archive holds (or deletes) go.
        QList<ReplacedDriveFile> replaced;
        for (const ClipboardDriveBackup& file : filesHeldBy(folded, written.folded.archive))
            replaced.append(ReplacedDriveFile{file, std::nullopt});
        const qint64 leftOut = written.folded.leftOut;
        auto publishing = publishMergedArchive(client, *revision, std::move(written.folded), std::move(written.json),
                                               std::move(replaced), stop);
        const auto published = co_await std::move(publishing);
        if (ended())
            co_return unexpected(foldInterrupted());
        if (!published)
            co_return unexpected(published.error());
        if (!published->has_value())
            continue;
        auto listing = files_.refreshDeltaFiles(stop);
        const auto listed = co_await std::move(listing);
        if (ended())
            co_return unexpected(foldInterrupted());
        if (!listed)
            co_return unexpected(listed.error());
        outcome.leftOut = leftOut;
        co_return outcome;
    }
    // Other computers kept rewriting the main archive: the delta files stay, and a later
    // round folds them.
    qCInfo(lcDrive) << "The main archive kept changing; folding waits for a later round";
    co_return outcome;
}

} // namespace kelmar
