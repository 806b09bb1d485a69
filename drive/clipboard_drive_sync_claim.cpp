// What a sync round's status may go on claiming. "Synced …" and "Google Drive backup is
// up to date" are true when the round ends for what the files Drive then shows live hold;
// an item or deletion they lack (one saved during the round or afterwards, or one whose
// file another computer trashed while the round ran) makes them untrue until a round takes
// it. The history asks for a round after every save; that request judges the claim too.
#include "drive/clipboard_drive_sync_round.h"

#include "drive/clipboard_drive_activity.h"
#include "drive/clipboard_drive_backup_files.h"
#include "drive/clipboard_drive_connection.h"
#include "drive/clipboard_drive_upload_policy.h"
#include "drive/drive_file_client.h"
#include "history/clipboard_model.h"
#include "platform/message_format.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

#include <algorithm>
#include <vector>

namespace kelmar {

QCoro::Task<QSet<QString>> ClipboardDriveSyncRound::liveFilesOfTheClaim(std::stop_token stop)
{
    // The main archives this round's merge trashed are held by the one it kept.
    QSet<QString> listed;
    QStringList mains;
    for (const ClipboardDriveBackup& file : files_.deltaFiles().deltaFiles())
        listed.insert(file.id);
    for (const ClipboardDriveBackup& file : files_.backups()) {
        if (trashedMainArchives_.contains(file.id))
            continue;
        listed.insert(file.id);
        if (ClipboardDriveUploadPolicy::isMainArchive(file))
            mains.append(file.id);
    }
    const qsizetype listedMains = mains.size();
    QStringList others;
    const auto note = [this](QStringList& ids, const ClipboardDriveBackup& file) {
        if (!ids.contains(file.id) && !trashedMainArchives_.contains(file.id))
            ids.append(file.id);
    };
    if (const auto& cached = files_.cachedArchive(); cached && ClipboardDriveUploadPolicy::isMainArchive(cached->file))
        note(mains, cached->file);
    for (const ReadMainArchive& read : std::as_const(readMainArchives_))
        note(mains, read.file);
    for (const WrittenItemFile& written : std::as_const(writtenItemFiles_))
        note(others, written.file);
    for (const ClipboardDriveDeltaFiles::ReadDeletionsFile& read : files_.deltaFiles().knownDeletionsFiles())
        note(others, read.file);

    // Asked by id: every main archive the listings show (one, as a rule) or the round
    // read or wrote. A deletion of the backup trashes its main archives before any other
    // file of it: a listing that still shows one trashed may show files gone with the
    // backup, and one without a live main archive beside it vouches for nothing either;
    // nor does one beside a main archive this round knew that went with a deleted backup
    // (a lagging listing may show a new backup's main archive beside files of the old).
    // One that cannot be asked about counts as gone.
    QSet<QString> live;
    QPointer<ClipboardDriveSyncRound> self(this);
    DriveFileClient client = connection_.driveClient(stop);
    bool listedMainTrashed = false;
    bool backupDeleted = false;
    bool anyMainLive = false;
    for (qsizetype index = 0; index < mains.size(); ++index) {
        bool isLive = false;
        if (!mainArchivesFoundTrashed_.contains(mains[index])) {
            auto asking = client.fileRevision(mains[index]);
            const auto revision = co_await std::move(asking);
            if (!self || stop.stop_requested())
                co_return {};
            isLive = revision && !revision->trashed;
            backupDeleted = backupDeleted || (revision && revision->trashedWithBackup);
        }
        if (isLive)
            live.insert(mains[index]);
        anyMainLive = anyMainLive || isLive;
        listedMainTrashed = listedMainTrashed || (!isLive && index < listedMains);
    }
    if (anyMainLive && !listedMainTrashed && !backupDeleted)
        live.unite(listed);
    // Few, as a rule: what the listings do not show yet, or what another computer trashed
    // since, or everything the round wrote when they vouch for nothing.
    for (const QString& id : std::as_const(others)) {
        if (live.contains(id))
            continue;
        auto asking = client.fileRevision(id);
        const auto revision = co_await std::move(asking);
        if (!self || stop.stop_requested())
            co_return {};
        if (revision && !revision->trashed)
            live.insert(id);
    }
    co_return live;
}

void ClipboardDriveSyncRound::confirmRound(const QSet<QString>& liveFiles)
{
    // Only what live files hold is on Drive: an item the round started with, or a record
    // it read, may be in no file any more (another computer deleted the backup while the
    // round ran, or a later round trashed a file another one holds).
    confirmedItems_.clear();
    confirmedDeletions_.clear();
    const ClipboardDriveDeltaFiles& delta = files_.deltaFiles();
    for (const ClipboardDriveBackup& file : delta.deltaFiles()) {
        // An item file holds the record its name carries (as the round's uploads count
        // it), unless it was found unreadable.
        if (!liveFiles.contains(file.id))
            continue;
        if (const auto id = ClipboardDriveDeltaFiles::deltaRecordID(file); id && !delta.isUnreadable(file))
            confirmedItems_.insert(*id);
    }
    for (const WrittenItemFile& written : std::as_const(writtenItemFiles_))
        if (liveFiles.contains(written.file.id))
            confirmedItems_.insert(written.record);
    for (const ClipboardDriveDeltaFiles::ReadDeletionsFile& read : delta.knownDeletionsFiles())
        if (liveFiles.contains(read.file.id))
            confirmedDeletions_.unite(read.deletedIDs);
    const auto live = [&liveFiles](const ClipboardDriveBackup& main) {
        return ClipboardDriveUploadPolicy::isMainArchive(main) && liveFiles.contains(main.id);
    };
    if (const auto& cached = files_.cachedArchive(); cached && live(cached->file)) {
        for (const CloudClipboardRecord& record : cached->archive.records)
            confirmedItems_.insert(record.id);
        confirmedDeletions_.unite(cached->archive.deletedIDs);
    }
    // A new main archive leaves the ones it was made from in place until a later round.
    for (const ReadMainArchive& read : std::as_const(readMainArchives_)) {
        if (!live(read.file))
            continue;
        confirmedItems_.unite(read.records);
        confirmedDeletions_.unite(read.deletions);
    }
}

ClipboardDriveSyncRound::ReadMainArchive ClipboardDriveSyncRound::ReadMainArchive::of(const ClipboardDriveBackup& file,
                                                                                      const CloudClipboardArchive& archive)
{
    ReadMainArchive read{file, {}, archive.deletedIDs};
    for (const CloudClipboardRecord& record : archive.records)
        read.records.insert(record.id);
    return read;
}

ClipboardDriveSyncRound::Pending ClipboardDriveSyncRound::pendingIn(const ClipboardModel& model) const
{
    // An item waits when the next round would take it and no round confirmed it: the few
    // copied since, as a rule. Every save asks, so nothing is copied.
    const std::vector<const ClipboardRecord*> taken = environment_.uploadPolicy().selected(model.items());
    if (std::any_of(taken.begin(), taken.end(), [this](const ClipboardRecord* item) { return !confirmedItems_.contains(item->id); }))
        return Pending::copies;
    for (const QUuid& id : model.deletedRecordIDs())
        if (!confirmedDeletions_.contains(id))
            return Pending::deletions;
    return Pending::nothing;
}

bool ClipboardDriveSyncRound::judgeClaim(ClipboardModel& model)
{
    // Judged while another operation holds the engine's turn too: a listing or a dated
    // backup leaves the claim in place until it ends. A round's own status replaces it.
    if (!claim_ || activity_.status() != *claim_ || !connection_.isConnected())
        return false;
    const Pending pending = pendingIn(model);
    if (pending == Pending::nothing)
        return false;
    claim_.reset();
    if (Settings::read(*environment_.defaults, Settings::autoSync))
        // An automatic round follows shortly and says what it did.
        activity_.setStatus(KELMAR_MESSAGE("Google Drive connected · ready to sync"));
    else if (pending == Pending::copies)
        activity_.setStatus(KELMAR_MESSAGE("New copies wait for Sync Now"));
    else
        activity_.setStatus(KELMAR_MESSAGE("Deletions wait for Sync Now"));
    return true;
}

void ClipboardDriveSyncRound::forgetConfirmed()
{
    confirmedItems_.clear();
    confirmedDeletions_.clear();
    claim_.reset();
}

} // namespace kelmar
