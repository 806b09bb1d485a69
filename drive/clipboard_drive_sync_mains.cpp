// Several main archives at once: two computers whose first rounds ran together each
// created one (neither saw the other's yet), a fold or merge wrote a new one beside the
// one it read, or a listing still shows one that was replaced. Every live main archive
// is part of the backup.
//
// Main archives are never written over: Drive v3 has no conditional write of content,
// and a slower write checked earlier can land after any check. So a merge writes a new
// archive that holds all of them and trashes nothing; a later round, which lists that
// archive and reads it again, finds that it holds the others and only then moves them to
// the trash. The one kept is the same on every computer (the one that holds all the
// others; among those that hold each other, the newest). One this version cannot read
// stays where it is, is named once, and is left out until its content changes.
#include "drive/clipboard_drive_sync_round.h"

#include "drive/clipboard_drive_backup_files.h"
#include "drive/clipboard_drive_connection.h"

#include "drive/clipboard_drive_record_limits.h"
#include "drive/clipboard_drive_upload_policy.h"
#include "platform/log_categories.h"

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

QCoro::Task<Expected<std::optional<ClipboardDriveSyncRound::SettledMain>, SyncError>>
ClipboardDriveSyncRound::mergeMainArchives(QList<ClipboardDriveBackup> mains, std::stop_token stop)
{
    using Settled = std::optional<SettledMain>;
    QPointer<ClipboardDriveSyncRound> self(this);
    const auto ended = [&] { return !self || stop.stop_requested(); };
    mains = files_.readableMainArchives(mains);
    DriveFileClient client = connection_.driveClient(stop);

    // Each one's revision first, then its content, so a revision is never newer than
    // the content read for it.
    struct ReadMain final {
        DriveFileRevision revision;
        CloudClipboardArchive archive;
    };
    std::vector<ReadMain> read;
    for (const ClipboardDriveBackup& main : std::as_const(mains)) {
        auto checking = client.fileRevision(main.id);
        const auto revision = co_await std::move(checking);
        if (ended())
            co_return unexpected(mergeInterrupted());
        if (!revision)
            co_return unexpected(revision.error());
        // Trashed since the listing (which may lag behind): no longer part of the backup,
        // and never the one kept while the others go.
        if (revision->trashed) {
            mainArchivesFoundTrashed_.insert(main.id);
            continue;
        }
        auto loading = files_.mainArchiveOf(revision->file, true, stop);
        auto archive = co_await std::move(loading);
        if (ended())
            co_return unexpected(mergeInterrupted());
        // Recorded as unreadable by the read: it stays as it is, and is named once.
        if (!archive && ClipboardDriveDeltaFiles::isUnreadableFileError(archive.error()))
            continue;
        if (!archive)
            co_return unexpected(archive.error());
        if (!archive->has_value())
            co_return unexpected(SyncError(SyncError::Kind::invalidBackup));
        readMainArchives_.append(ReadMainArchive::of(revision->file, **archive));
        read.push_back(ReadMain{*revision, std::move(**archive)});
    }
    if (read.empty())
        co_return Settled();
    if (read.size() == 1)
        co_return Settled(SettledMain{read.front().revision.file, true});

    std::vector<ClipboardDriveFileOrder> ids;
    std::vector<const CloudClipboardArchive*> archives;
    for (const ReadMain& each : read) {
        ids.push_back({each.revision.file.modifiedTime.value_or(QString()), each.revision.file.id});
        archives.push_back(&each.archive);
    }
    if (const std::optional<std::size_t> kept = holderOfAll(ids, archives)) {
        // The others are held by the one kept: they go, each only while it is still the
        // revision read (an older version may write one in place).
        for (std::size_t index = 0; index < read.size(); ++index) {
            if (index == *kept)
                continue;
            auto checking = client.fileRevision(read[index].revision.file.id);
            const auto now = co_await std::move(checking);
            if (ended())
                co_return unexpected(mergeInterrupted());
            if (!now)
                co_return unexpected(now.error());
            if (!now->isSameRevision(read[index].revision))
                continue;
            auto trashing = client.trashFile(read[index].revision.file);
            const auto trashed = co_await std::move(trashing);
            if (ended())
                co_return unexpected(mergeInterrupted());
            if (!trashed)
                co_return unexpected(trashed.error());
            trashedMainArchives_.insert(read[index].revision.file.id);
        }
        co_return Settled(SettledMain{read[*kept].revision.file, true});
    }

    // None holds all the others: a new archive holds them all, and the next round tidies.
    FoldedDriveArchive merged{read.front().archive, 0, false};
    for (std::size_t index = 1; index < read.size(); ++index) {
        FoldedDriveArchive joined = foldDeltaRecords(merged.archive, read[index].archive.records, read[index].archive.deletedIDs);
        joined.leftOut += merged.leftOut;
        merged = std::move(joined);
    }
    if (merged.leftOut > 0)
        qCInfo(lcDrive) << "Merging main archives left out" << merged.leftOut << "of the oldest backed-up items";
    leftOut_ += merged.leftOut;
    auto writing = writeNewMainArchive(client, std::move(merged.archive), stop);
    auto written = co_await std::move(writing);
    if (ended())
        co_return unexpected(mergeInterrupted());
    if (!written)
        co_return unexpected(written.error());
    co_return Settled(SettledMain{*written, false});
}

QCoro::Task<Expected<ClipboardDriveBackup, SyncError>>
ClipboardDriveSyncRound::writeNewMainArchive(DriveFileClient& client, CloudClipboardArchive archive, std::stop_token stop)
{
    QPointer<ClipboardDriveSyncRound> self(this);
    const auto ended = [&] { return !self || stop.stop_requested(); };
    auto encoding = ClipboardDriveDeltaFiles::encodeArchiveOffGuiThread(archive);
    QByteArray json = co_await std::move(encoding);
    if (ended())
        co_return unexpected(mergeInterrupted());
    auto creating = client.createBackup(json, ClipboardDriveUploadPolicy::mainArchiveName(), false);
    const auto created = co_await std::move(creating);
    if (ended())
        co_return unexpected(mergeInterrupted());
    if (!created)
        co_return unexpected(created.error());
    // Without the new file's revision in the answer, its copies are not kept, and the
    // round cannot name the file it goes on with.
    if (!created->has_value())
        co_return unexpected(SyncError(SyncError::Kind::invalidServerResponse));
    const ClipboardDriveBackup file = (*created)->file;
    files_.setCachedArchive(CachedDriveArchive{file, std::move(archive)});
    auto keeping = files_.saveCachedArchive(std::move(json), file);
    co_await std::move(keeping);
    if (ended())
        co_return unexpected(mergeInterrupted());
    co_return file;
}

} // namespace kelmar
