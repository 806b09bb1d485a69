// Folding delta files into the main archive. Without it every new item adds a delta
// file for good, and a backup could grow past what any computer can list quickly or
// restore.
//
// Other computers fold too, and Drive v3 cannot make a write of content conditional: a
// rewrite checked just before it was sent can still land after another computer's. So a
// fold never writes over the main archive and never trashes what it just folded. It
// writes a new main archive holding the old one and the item files (the old one goes in
// a later round, see clipboard_drive_sync_mains.cpp); an item file goes to the trash
// only when a round finds its record in a main archive that it listed and read again,
// so every record is always in a file no other write can replace.
#include "drive/clipboard_drive_sync_round.h"

#include "drive/clipboard_drive_backup_files.h"
#include "drive/clipboard_drive_connection.h"

#include "drive/clipboard_drive_record_limits.h"
#include "drive/clipboard_drive_upload_policy.h"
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

} // namespace

QCoro::Task<Expected<ClipboardDriveSyncRound::FoldOutcome, SyncError>>
ClipboardDriveSyncRound::foldDeltaFiles(SettledMain main, std::stop_token stop)
{
    FoldOutcome outcome;
    QPointer<ClipboardDriveSyncRound> self(this);
    const auto ended = [&] { return !self || stop.stop_requested(); };
    DriveFileClient client = connection_.driveClient(stop);
    auto loadingBase = files_.mainArchiveOf(main.file, true, stop);
    auto base = co_await std::move(loadingBase);
    if (ended())
        co_return unexpected(foldInterrupted());
    if (!base)
        co_return unexpected(base.error());
    if (!base->has_value())
        co_return unexpected(SyncError(SyncError::Kind::invalidBackup));

    // Listed again: another computer may have uploaded or trashed files meanwhile.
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
    outcome.unloaded = *loaded;

    // Item files whose records (or tombstones) the listed main archive holds go now; the
    // records of the others are folded into a new main archive, and their files go in a
    // later round that finds them there.
    ReadMainArchive read = ReadMainArchive::of(main.file, **base);
    QSet<QUuid> held = read.records;
    held.unite(read.deletions);
    if (main.listed)
        readMainArchives_.append(std::move(read));
    QList<ClipboardDriveBackup> tidied;
    std::vector<CloudClipboardRecord> records;
    for (const ClipboardDriveBackup& file : files_.deltaFiles().deltaFiles()) {
        const std::optional<QUuid> id = ClipboardDriveDeltaFiles::deltaRecordID(file);
        if (!id)
            continue;
        if (main.listed && held.contains(*id)) {
            tidied.append(file);
            continue;
        }
        const auto record = files_.deltaFiles().cachedDeltaRecords().constFind(*id);
        if (record != files_.deltaFiles().cachedDeltaRecords().cend())
            records.push_back(*record);
    }
    for (const ClipboardDriveBackup& file : std::as_const(tidied)) {
        auto trashing = client.trashFile(file);
        const auto trashed = co_await std::move(trashing);
        if (ended())
            co_return unexpected(foldInterrupted());
        if (!trashed)
            co_return unexpected(trashed.error());
        if (const std::optional<QUuid> id = ClipboardDriveDeltaFiles::deltaRecordID(file))
            files_.deltaFiles().forgetRecord(*id);
    }

    std::vector<CloudClipboardRecord> unheld;
    for (const CloudClipboardRecord& record : records)
        if (!held.contains(record.id))
            unheld.push_back(record);
    if (static_cast<qsizetype>(unheld.size()) > environment_.deltaFoldThreshold) {
        auto foldWork = [mainRecords = std::move(**base), records = std::move(unheld),
                         deletions = files_.deltaFiles().cachedDeltaDeletedIDs()] {
            return foldDeltaRecords(mainRecords, records, deletions);
        };
        auto folding = runOffGuiThread(std::move(foldWork));
        FoldedDriveArchive folded = co_await std::move(folding);
        if (ended())
            co_return unexpected(foldInterrupted());
        if (!folded.archive.isValid())
            co_return unexpected(SyncError(SyncError::Kind::invalidBackup));
        if (folded.leftOut > 0)
            qCInfo(lcDrive) << "Folding into the main archive left out" << folded.leftOut << "of the oldest backed-up items";
        outcome.leftOut = folded.leftOut;
        auto writing = writeNewMainArchive(client, std::move(folded.archive), stop);
        const auto written = co_await std::move(writing);
        if (ended())
            co_return unexpected(foldInterrupted());
        if (!written)
            co_return unexpected(written.error());
    }
    if (!tidied.isEmpty()) {
        auto listing = files_.refreshDeltaFiles(stop);
        const auto listed = co_await std::move(listing);
        if (ended())
            co_return unexpected(foldInterrupted());
        if (!listed)
            co_return unexpected(listed.error());
    }
    co_return outcome;
}

QCoro::Task<Expected<std::optional<ClipboardDriveDeltaFiles::UnloadedFiles>, SyncError>>
ClipboardDriveSyncRound::foldPastThreshold(SettledMain main, std::stop_token stop)
{
    // Files this version cannot read stay on Drive for good: they are not counted.
    // Nothing is folded into a main archive this version cannot read.
    qsizetype itemFiles = 0;
    for (const ClipboardDriveBackup& file : files_.deltaFiles().deltaFiles())
        if (ClipboardDriveDeltaFiles::deltaRecordID(file) && !files_.deltaFiles().isUnreadable(file))
            ++itemFiles;
    using Folded = std::optional<ClipboardDriveDeltaFiles::UnloadedFiles>;
    if (itemFiles <= environment_.deltaFoldThreshold || files_.deltaFiles().isUnreadable(main.file))
        co_return Folded();
    QPointer<ClipboardDriveSyncRound> self(this);
    auto folding = foldDeltaFiles(main, stop);
    auto folded = co_await std::move(folding);
    // The main archive proved unreadable only now: the fold waits for one it can read.
    if (!folded && ClipboardDriveDeltaFiles::isUnreadableFileError(folded.error()))
        co_return Folded();
    if (!folded)
        co_return unexpected(folded.error());
    if (self)
        leftOut_ += folded->leftOut;
    co_return Folded(std::move(folded->unloaded));
}

} // namespace kelmar
