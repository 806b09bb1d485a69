// Folding delta files into the main archive. Without it every new item adds a delta
// file for good, and a backup could grow past what any computer can list quickly or
// restore.
//
// Other computers fold too, and Drive v3 cannot make an update conditional. So the main
// archive is rewritten only while it is still the revision the fold read (checked just
// before the upload; a change means the fold starts over from the new archive), and a
// delta file goes to the trash only when its record is in the archive that is on Drive
// after the write (checked again after the upload). A failure or an interruption in
// between leaves every record on Drive (twice, which readers accept).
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
        const FoldedMainArchive written = co_await std::move(folding);
        if (ended())
            co_return unexpected(foldInterrupted());
        if (!written.folded.archive.isValid())
            co_return unexpected(SyncError(SyncError::Kind::invalidBackup));

        if (written.folded.changed) {
            auto rewriting = rewriteIfUnchanged(client, *revision, written.json);
            const auto rewrite = co_await std::move(rewriting);
            if (ended())
                co_return unexpected(foldInterrupted());
            if (!rewrite)
                co_return unexpected(rewrite.error());
            if (rewrite->outcome == SharedFileRewrite::Outcome::changedBeforeWrite)
                continue;
            if (rewrite->outcome == SharedFileRewrite::Outcome::overwrittenAfterWrite) {
                // The archive on Drive now may lack what this fold wrote: its delta files
                // stay, and the fold starts over from that archive.
                continue;
            }
            files_.setCachedArchive(CachedDriveArchive{rewrite->written->file, written.folded.archive});
            auto keeping = files_.saveCachedArchive(written.json, rewrite->written->file);
            co_await std::move(keeping);
            if (ended())
                co_return unexpected(foldInterrupted());
        } else {
            // Nothing new to write (only files whose records the archive holds already, or
            // records it has no room for): the archive read must still be the one on Drive.
            auto checking = client.fileRevision(main.id);
            const auto current = co_await std::move(checking);
            if (ended())
                co_return unexpected(foldInterrupted());
            if (!current)
                co_return unexpected(current.error());
            if (!current->isSameRevision(*revision))
                continue;
        }
        if (written.folded.leftOut > 0)
            qCInfo(lcDrive) << "Folding left out" << written.folded.leftOut << "of the oldest backed-up items";

        // WORKAROUND(g++ 12): a temporary that a range-for walks does not survive a
        // co_await in the loop body, so the list is held in a named local.
        const QList<ClipboardDriveBackup> trashed = filesHeldBy(folded, written.folded.archive);
        for (const ClipboardDriveBackup& file : trashed) {
            auto trashing = client.trashFile(file);
            const auto done = co_await std::move(trashing);
            if (ended())
                co_return unexpected(foldInterrupted());
            if (!done)
                co_return unexpected(done.error());
            if (const std::optional<QUuid> id = ClipboardDriveDeltaFiles::deltaRecordID(file))
                files_.deltaFiles().forgetRecord(*id);
        }
        auto listing = files_.refreshDeltaFiles(stop);
        const auto listed = co_await std::move(listing);
        if (ended())
            co_return unexpected(foldInterrupted());
        if (!listed)
            co_return unexpected(listed.error());
        outcome.leftOut = written.folded.leftOut;
        co_return outcome;
    }
    // Other computers kept rewriting the main archive: the delta files stay, and a later
    // round folds them.
    qCInfo(lcDrive) << "The main archive kept changing; folding waits for a later round";
    co_return outcome;
}

} // namespace kelmar
