// What a sync round's status may go on claiming. "Synced …" and "Google Drive backup is
// up to date" are true when the round ends; a copy or a deletion saved afterwards (or
// during the round, after it took its selection) makes them untrue until a round takes
// it. The history asks for a round after every save; that request judges the claim too.
#include "drive/clipboard_drive_sync_round.h"

#include "drive/clipboard_drive_activity.h"
#include "drive/clipboard_drive_backup_files.h"
#include "drive/clipboard_drive_connection.h"
#include "drive/clipboard_drive_upload_policy.h"
#include "history/clipboard_model.h"
#include "platform/message_format.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

#include <algorithm>
#include <vector>

namespace kelmar {

void ClipboardDriveSyncRound::rememberTaken(const std::vector<ClipboardRecord>& selection)
{
    for (const ClipboardRecord& item : selection)
        takenItems_.insert(item.id);
}

void ClipboardDriveSyncRound::confirmRound(const QSet<QUuid>& itemsAtStart, const QSet<QUuid>& deletionsAtStart)
{
    // What the round started from and checked is on Drive now, and so is what it read
    // there in files the last listings still show: records kept from an item file or a
    // main archive trashed or replaced since may be in no file any more.
    confirmedItems_ = itemsAtStart;
    confirmedItems_.intersect(takenItems_);
    confirmedDeletions_ = deletionsAtStart;
    const ClipboardDriveDeltaFiles& delta = files_.deltaFiles();
    for (const ClipboardDriveBackup& file : delta.deltaFiles())
        if (const auto id = ClipboardDriveDeltaFiles::deltaRecordID(file); id && delta.cachedDeltaRecords().contains(*id))
            confirmedItems_.insert(*id);
    confirmedDeletions_.unite(delta.cachedDeltaDeletedIDs());
    const auto listed = [this](const ClipboardDriveBackup& main) {
        return ClipboardDriveUploadPolicy::isMainArchive(main)
            && std::any_of(files_.backups().begin(), files_.backups().end(),
                           [&main](const ClipboardDriveBackup& file) { return file.id == main.id; });
    };
    if (const auto& cached = files_.cachedArchive(); cached && listed(cached->file)) {
        for (const CloudClipboardRecord& record : cached->archive.records)
            confirmedItems_.insert(record.id);
        confirmedDeletions_.unite(cached->archive.deletedIDs);
    }
    // A new main archive leaves the ones it was made from in place until a later round.
    for (const ReadMainArchive& read : std::as_const(readMainArchives_)) {
        if (!listed(read.file))
            continue;
        confirmedItems_.unite(read.records);
        confirmedDeletions_.unite(read.deletions);
    }
    // An item left out as identical is backed up by the record of this computer's own that
    // holds its content, and only while that record is.
    for (auto skipped = skippedCovers_.cbegin(); skipped != skippedCovers_.cend(); ++skipped)
        if (confirmedItems_.contains(skipped.value()) && !confirmedDeletions_.contains(skipped.value()))
            confirmedItems_.insert(skipped.key());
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
