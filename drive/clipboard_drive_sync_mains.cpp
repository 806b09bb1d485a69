// Several main archives at once: two computers whose first rounds ran together each
// created one (neither saw the other's yet), and each holds items the other lacks.
// Every live main archive is part of the backup. Their records and tombstones are
// merged into the one with the lowest id, the one every computer picks; the others go
// to the trash only after that write was confirmed, and only while each is still the
// revision that was merged. One that this version cannot read stays where it is, is
// named once, and is left out of every later merge until its content changes.
#include "drive/clipboard_drive_sync_round.h"

#include "drive/clipboard_drive_backup_files.h"
#include "drive/clipboard_drive_connection.h"

#include "drive/clipboard_drive_record_limits.h"
#include "drive/drive_shared_file_rewrite.h"
#include "platform/log_categories.h"
#include "platform/off_gui_thread.h"

#include <QPointer>

#include <algorithm>

namespace kelmar {
namespace {

// The round went away, or the connection it worked for ended; nobody reads the text.
SyncError mergeInterrupted()
{
    return SyncError(SyncError::Kind::signInCancelled);
}

} // namespace

QCoro::Task<Expected<ClipboardDriveSyncRound::MergedMainArchives, SyncError>>
ClipboardDriveSyncRound::mergeMainArchives(QList<ClipboardDriveBackup> mains, std::stop_token stop)
{
    QPointer<ClipboardDriveSyncRound> self(this);
    const auto ended = [&] { return !self || stop.stop_requested(); };
    mains = files_.readableMainArchives(mains);
    if (mains.size() < 2)
        co_return MergedMainArchives{mains.isEmpty() ? std::nullopt : std::optional(mains.front()), 0};
    DriveFileClient client = connection_.driveClient(stop);
    for (int attempt = 0; attempt < maximumSharedFileRewrites; ++attempt) {
        // The revision first, then its content (see the fold).
        auto reading = client.fileRevision(mains.front().id);
        const auto keptRevision = co_await std::move(reading);
        if (ended())
            co_return unexpected(mergeInterrupted());
        if (!keptRevision)
            co_return unexpected(keptRevision.error());
        auto loading = files_.mainArchiveOf(keptRevision->file, true, stop);
        const auto kept = co_await std::move(loading);
        if (ended())
            co_return unexpected(mergeInterrupted());
        // Unreadable, it is now known so: the next readable one is kept instead.
        if (!kept && ClipboardDriveDeltaFiles::isUnreadableFileError(kept.error())) {
            mains.removeFirst();
            auto again = mergeMainArchives(std::move(mains), stop);
            co_return co_await std::move(again);
        }
        if (!kept)
            co_return unexpected(kept.error());
        if (!kept->has_value())
            co_return unexpected(SyncError(SyncError::Kind::invalidBackup));

        FoldedDriveArchive merged{**kept, 0, false};
        QList<DriveFileRevision> others;
        for (qsizetype index = 1; index < mains.size(); ++index) {
            auto checking = client.fileRevision(mains.at(index).id);
            const auto revision = co_await std::move(checking);
            if (ended())
                co_return unexpected(mergeInterrupted());
            if (!revision)
                co_return unexpected(revision.error());
            auto downloading = files_.downloadArchive(revision->file, stop);
            const auto other = co_await std::move(downloading);
            if (ended())
                co_return unexpected(mergeInterrupted());
            if (!other && ClipboardDriveDeltaFiles::isUnreadableFileError(other.error())) {
                files_.deltaFiles().markUnreadable(revision->file, other.error().description());
                continue;
            }
            if (!other)
                co_return unexpected(other.error());
            FoldedDriveArchive joined = foldDeltaRecords(merged.archive, other->archive.records, other->archive.deletedIDs);
            joined.changed = joined.changed || merged.changed;
            joined.leftOut += merged.leftOut;
            merged = std::move(joined);
            others.append(*revision);
        }

        const qint64 leftOut = merged.leftOut;
        QByteArray json;
        if (merged.changed) {
            auto encoding = ClipboardDriveDeltaFiles::encodeArchiveOffGuiThread(merged.archive);
            json = co_await std::move(encoding);
            if (ended())
                co_return unexpected(mergeInterrupted());
        }
        // Each other archive goes only while it is still what was merged.
        QList<ReplacedDriveFile> replaced;
        for (const DriveFileRevision& other : std::as_const(others))
            replaced.append(ReplacedDriveFile{other.file, other});
        auto publishing = publishMergedArchive(client, *keptRevision, std::move(merged), std::move(json),
                                               std::move(replaced), stop);
        const auto published = co_await std::move(publishing);
        if (ended())
            co_return unexpected(mergeInterrupted());
        if (!published)
            co_return unexpected(published.error());
        if (!published->has_value())
            continue;
        co_return MergedMainArchives{**published, leftOut};
    }
    co_return unexpected(SyncError(SyncError::Kind::backupChangedMeanwhile));
}

} // namespace kelmar

