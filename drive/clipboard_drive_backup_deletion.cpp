// Deleting whole backups and single backed-up records. The main archive and its delta
// files go to the Drive trash together, and automatic sync pauses so that the next save
// does not bring it straight back; a record deleted from the main archive is recorded
// in the deletions file and leaves this computer's history too; a dated backup gets a
// new file without the record beside its old ones, which a later deletion trashes.
#include "drive/clipboard_drive_backup_deletion.h"

#include "drive/clipboard_drive_activity.h"
#include "drive/clipboard_drive_backup_browser.h"
#include "drive/clipboard_drive_backup_files.h"
#include "drive/clipboard_drive_backup_sets.h"
#include "drive/clipboard_drive_backup_sources.h"
#include "drive/clipboard_drive_connection.h"
#include "drive/clipboard_drive_sync_round.h"
#include "drive/clipboard_drive_record_limits.h"
#include "drive/clipboard_drive_upload_policy.h"

#include "platform/log_categories.h"
#include "history/clipboard_history_backup.h"
#include "history/clipboard_model.h"
#include "platform/message_format.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

#include <QPointer>

namespace kelmar {
ClipboardDriveBackupDeletion::ClipboardDriveBackupDeletion(const ClipboardDriveEnvironment& environment,
                                                           ClipboardDriveActivity& activity,
                                                           ClipboardDriveConnection& connection,
                                                           ClipboardDriveBackupFiles& files,
                                                           ClipboardDriveBackupBrowser& browser,
                                                           ClipboardDriveSyncRound& round, QObject* parent)
    : QObject(parent), environment_(environment), activity_(activity), connection_(connection), files_(files),
      browser_(browser), round_(round)
{
}

QCoro::Task<void> ClipboardDriveBackupDeletion::deleteBackup(ClipboardDriveBackup backup)
{
    if (activity_.isSyncing())
        co_return;
    activity_.setSyncing(true);
    QPointer<ClipboardDriveBackupDeletion> self(this);
    const std::stop_token stop = connection_.stopToken();
    // Disconnected meanwhile: the operation ends without a word (the status says so).
    const auto ended = [&] { return !self || activity_.endIfStopped(stop); };
    const auto fail = [this](const SyncError& error) {
        qCWarning(lcDrive).noquote() << "A Drive backup could not be deleted:" << error.description();
        activity_.setStatus(englishMessage("Delete failed: %@", error.description()));
        activity_.setSyncing(false);
    };
    // Automatic sync pauses before anything goes to the trash: a program ended in between
    // would otherwise start again with automatic rounds that write the backup anew. It
    // stays as it was when the backup is not trashed.
    const bool isMain = ClipboardDriveUploadPolicy::isMainArchive(backup);
    const bool autoSyncBefore = Settings::read(*environment_.defaults, Settings::autoSync);
    if (isMain) {
        round_.cancelScheduledSync();
        Settings::write(*environment_.defaults, Settings::autoSync, false);
    }
    DriveFileClient client = connection_.driveClient(stop);
    if (!isMain) {
        auto trashingDated = trashDatedBackup(client, backup);
        const auto trashedDated = co_await std::move(trashingDated);
        if (ended())
            co_return;
        if (!trashedDated) {
            fail(trashedDated.error());
            co_return;
        }
        activity_.setStatus(KELMAR_MESSAGE("Backup moved to Google Drive Trash"));
        activity_.setSyncing(false);
        co_return;
    }
    // Each file goes marked as trashed with its backup: a round that wrote to the backup
    // meanwhile then knows its files went with it.
    auto trashing = client.trashWithBackup(backup);
    const auto trashed = co_await std::move(trashing);
    if (ended())
        co_return;
    if (!trashed) {
        if (isMain && autoSyncBefore)
            Settings::write(*environment_.defaults, Settings::autoSync, true);
        fail(trashed.error());
        co_return;
    }

    if (isMain) {
        // The local copies of the trashed archive would only bring it back.
        files_.forgetCachedArchives();
    }
    // A newer file may stand beside the one trashed (the older goes only in a later
    // round or deletion): the backup is every file of its name.
    auto listing = client.listBackups();
    const auto listed = co_await std::move(listing);
    if (ended())
        co_return;
    if (!listed) {
        fail(listed.error());
        co_return;
    }
    // WORKAROUND(g++ 12): a temporary that a range-for walks does not survive a
    // co_await in the loop body, so the list is held in a named local.
    const QList<ClipboardDriveBackup> others = ClipboardDriveBackupSets::filesOf(backup, *listed);
    for (const ClipboardDriveBackup& other : others) {
        if (other.id == backup.id)
            continue;
        auto trashingOther = client.trashWithBackup(other);
        const auto trashedOther = co_await std::move(trashingOther);
        if (ended())
            co_return;
        if (!trashedOther) {
            fail(trashedOther.error());
            co_return;
        }
        files_.forgetBackup(other);
        browser_.forgetShownBackup(other.id);
    }

    if (isMain) {
        // Listed again: delta files another computer uploaded since the last listing
        // would otherwise survive and bring their items back.
        auto refreshing = files_.refreshDeltaFiles(stop);
        const auto refreshed = co_await std::move(refreshing);
        if (ended())
            co_return;
        if (!refreshed) {
            fail(refreshed.error());
            co_return;
        }
        const QList<ClipboardDriveBackup> deltas = files_.deltaFiles().deltaFiles();
        for (const ClipboardDriveBackup& delta : deltas) {
            auto trashingDelta = client.trashWithBackup(delta);
            const auto trashedDelta = co_await std::move(trashingDelta);
            if (ended())
                co_return;
            if (!trashedDelta) {
                fail(trashedDelta.error());
                co_return;
            }
        }
        files_.forgetDeltaFiles();
    }

    files_.forgetBackup(backup);
    browser_.forgetShownBackup(backup.id);
    activity_.setStatus(isMain ? KELMAR_MESSAGE("Backup moved to Google Drive Trash. Auto sync is paused; local history is kept.")
                     : KELMAR_MESSAGE("Backup moved to Google Drive Trash"));
    activity_.setSyncing(false);
}

QCoro::Task<Expected<void, SyncError>> ClipboardDriveBackupDeletion::trashDatedBackup(DriveFileClient& client,
                                                                                     ClipboardDriveBackup backup)
{
    // Every file of its name, from a listing made now, the older ones first: a deletion
    // from the backup wrote a newer file that holds all they hold but the deleted record,
    // and its tombstone. A program ended in between, or a trash that fails, leaves the
    // newer files standing, never an older one without the tombstones that hide its
    // deleted records.
    QPointer<ClipboardDriveBackupDeletion> self(this);
    auto listing = client.listBackups();
    const auto listed = co_await std::move(listing);
    if (!self || client.operationEnded())
        co_return unexpected(SyncError(SyncError::Kind::signInCancelled));
    if (!listed)
        co_return unexpected(listed.error());
    QList<ClipboardDriveBackup> files = ClipboardDriveBackupSets::filesOf(backup, *listed);
    if (std::none_of(files.cbegin(), files.cend(), [&backup](const auto& file) { return file.id == backup.id; }))
        files.append(backup);
    const auto order = [](const ClipboardDriveBackup& file) {
        return ClipboardDriveFileOrder{file.modifiedTime.value_or(QString()), file.id};
    };
    std::sort(files.begin(), files.end(), [&order](const auto& a, const auto& b) { return order(b).comesBefore(order(a)); });
    for (const ClipboardDriveBackup& file : std::as_const(files)) {
        auto trashing = client.trashWithBackup(file);
        const auto trashed = co_await std::move(trashing);
        if (!self || client.operationEnded())
            co_return unexpected(SyncError(SyncError::Kind::signInCancelled));
        if (!trashed)
            co_return unexpected(trashed.error());
        files_.forgetBackup(file);
        browser_.forgetShownBackup(file.id);
    }
    co_return {};
}

QCoro::Task<void> ClipboardDriveBackupDeletion::deleteCloudRecord(CloudClipboardRecord record, ClipboardModel& model)
{
    if (!browser_.selectedBackup() || activity_.isSyncing())
        co_return;
    const ClipboardDriveBackup backup = *browser_.selectedBackup();
    activity_.setSyncing(true);
    QPointer<ClipboardDriveBackupDeletion> self(this);
    QPointer<ClipboardModel> history(&model);
    const std::stop_token stop = connection_.stopToken();
    const auto ended = [&] { return !self || activity_.endIfStopped(stop); };
    const QUuid id = record.id;
    const auto fail = [this](const QString& text) {
        qCWarning(lcDrive).noquote() << "A backed-up item could not be deleted:" << text;
        activity_.setStatus(englishMessage("Delete failed: %@", text));
        activity_.setSyncing(false);
    };

    if (ClipboardDriveUploadPolicy::isMainArchive(backup)) {
        auto loading = files_.loadDeltaDeletedIDs(stop);
        auto deleted = co_await std::move(loading);
        if (ended())
            co_return;
        if (!deleted) {
            fail(deleted.error().description());
            co_return;
        }
        deleted->insert(id);
        auto saving = files_.saveDeltaDeletedIDs(*deleted, stop);
        const auto saved = co_await std::move(saving);
        if (ended())
            co_return;
        if (!saved) {
            fail(saved.error().description());
            co_return;
        }
        const QList<ClipboardDriveBackup> deltas = files_.deltaFiles().deltaFiles();
        for (const ClipboardDriveBackup& delta : deltas) {
            if (ClipboardDriveDeltaFiles::deltaRecordID(delta) != id)
                continue;
            DriveFileClient client = connection_.driveClient(stop);
            auto trashing = client.trashFile(delta);
            const auto trashed = co_await std::move(trashing);
            if (ended())
                co_return;
            if (!trashed) {
                fail(trashed.error().description());
                co_return;
            }
            files_.deltaFiles().forgetRecord(id);
            break;
        }
        auto refreshing = files_.refreshDeltaFiles(stop);
        const auto refreshed = co_await std::move(refreshing);
        if (ended())
            co_return;
        if (!refreshed) {
            fail(refreshed.error().description());
            co_return;
        }
        // The deletion reaches this computer's history through the usual merge.
        CloudClipboardArchive deletion;
        deletion.deletedIDs.insert(id);
        if (!history) {
            fail(SyncError(SyncError::Kind::invalidBackup).description());
            co_return;
        }
        auto merging = history->backup().mergeCloudBackup(deletion.encoded(), stop);
        const auto merged = co_await std::move(merging);
        if (ended())
            co_return;
        if (!merged) {
            fail(merged.error().description());
            co_return;
        }
    } else {
        auto deleting = deleteFromDatedBackup(backup, id, stop);
        const auto deletedThere = co_await std::move(deleting);
        if (ended())
            co_return;
        if (!deletedThere) {
            fail(deletedThere.error().description());
            co_return;
        }
    }

    browser_.removeShownRecord(id);
    activity_.setStatus(KELMAR_MESSAGE("Item deleted from this Google Drive backup"));
    activity_.setSyncing(false);
}

QCoro::Task<Expected<void, SyncError>> ClipboardDriveBackupDeletion::deleteFromDatedBackup(ClipboardDriveBackup backup, QUuid id,
                                                                                          std::stop_token stop)
{
    // A dated backup is never written over: another computer deleting another record
    // from it at the same time would have its deletion undone by whichever write landed
    // last. The record leaves in a new file of the same name beside the old ones, which
    // holds all they hold but the record (and its tombstone); readers take the files of
    // one name together, so a deletion in any of them stays. The old files go to the
    // trash only in a later deletion, one that listed and read the file holding them.
    QPointer<ClipboardDriveBackupDeletion> self(this);
    const auto interrupted = [] { return unexpected(SyncError(SyncError::Kind::signInCancelled)); };
    const auto ended = [&] { return !self || stop.stop_requested(); };
    DriveFileClient client = connection_.driveClient(stop);
    auto listing = client.listBackups();
    const auto listed = co_await std::move(listing);
    if (ended())
        co_return interrupted();
    if (!listed)
        co_return unexpected(listed.error());

    // Each file's revision first, then its content (never from a copy here: what is on
    // Drive decides), so a revision is never newer than the content read for it.
    struct ReadFile final {
        DriveFileRevision revision;
        CloudClipboardArchive archive;
    };
    std::vector<ReadFile> read;
    QList<ClipboardDriveBackup> gone;
    const QList<ClipboardDriveBackup> files = ClipboardDriveBackupSets::filesOf(backup, *listed);
    for (const ClipboardDriveBackup& file : files) {
        auto checking = ClipboardDriveBackupSources::currentFile(client, file.id);
        const auto current = co_await std::move(checking);
        if (ended())
            co_return interrupted();
        if (!current)
            co_return unexpected(current.error());
        // Trashed since the listing (which may lag behind), or written after the whole
        // backup went: no longer part of the backup.
        if (!*current) {
            gone.append(file);
            continue;
        }
        const DriveFileRevision& revision = **current;
        auto downloading = files_.downloadArchive(revision.file, stop);
        auto downloaded = co_await std::move(downloading);
        if (ended())
            co_return interrupted();
        // One this version cannot read stays as it is, beside the new file, and is named.
        if (!downloaded && ClipboardDriveDeltaFiles::isUnreadableFileError(downloaded.error())) {
            files_.deltaFiles().markUnreadable(revision.file, downloaded.error().description());
            continue;
        }
        if (!downloaded)
            co_return unexpected(downloaded.error());
        read.push_back(ReadFile{revision, std::move(downloaded->archive)});
    }
    for (const ClipboardDriveBackup& file : std::as_const(gone)) {
        files_.forgetBackup(file);
        browser_.forgetShownBackup(file.id);
    }
    // The whole backup went to the trash meanwhile: the record went with it.
    if (read.empty() && !gone.isEmpty())
        co_return {};
    if (read.empty())
        co_return unexpected(SyncError(SyncError::Kind::invalidBackup));

    std::vector<CloudClipboardArchive> archives;
    for (const ReadFile& each : read)
        archives.push_back(each.archive);
    CloudClipboardArchive remaining = ClipboardDriveBackupSets::combined(archives);
    std::erase_if(remaining.records, [&id](const CloudClipboardRecord& each) { return each.id == id; });
    remaining.deletedIDs.insert(id);
    auto encoding = ClipboardDriveDeltaFiles::encodeArchiveOffGuiThread(remaining);
    const QByteArray bytes = co_await std::move(encoding);
    if (ended())
        co_return interrupted();
    QStringList sources;
    for (const ReadFile& each : read)
        sources.append(each.revision.file.id);
    auto creating = client.createBackup(bytes, backup.name, false, sources);
    const auto created = co_await std::move(creating);
    if (ended())
        co_return interrupted();
    if (!created)
        co_return unexpected(created.error());
    if (created->has_value()) {
        auto checking = followTrashedBackup(client, sources, (*created)->file);
        const auto followed = co_await std::move(checking);
        if (ended())
            co_return interrupted();
        if (!followed)
            co_return unexpected(followed.error());
        if (*followed) {
            for (const ReadFile& each : read) {
                files_.forgetBackup(each.revision.file);
                browser_.forgetShownBackup(each.revision.file.id);
            }
            co_return {};
        }
    }

    // The deletion is on Drive now. The copies kept here show the backup as it stands:
    // the new file's, and those of the files read (the listed entries still name them
    // until the list is loaded again), so no copy brings the record back.
    files_.setCachedArchive(std::nullopt);
    if (created->has_value()) {
        auto keeping = files_.saveCachedArchive(bytes, (*created)->file);
        co_await std::move(keeping);
        if (ended())
            co_return interrupted();
    }
    for (const ReadFile& each : read) {
        auto keeping = files_.saveCachedArchive(bytes, each.revision.file);
        co_await std::move(keeping);
        if (ended())
            co_return interrupted();
    }

    // When one file read here holds all the others (written by an earlier deletion, here
    // or on another computer), the others go to the trash.
    std::vector<DriveFileRevision> revisions;
    for (const ReadFile& each : read)
        revisions.push_back(each.revision);
    auto tidying = trashHeldFiles(client, std::move(revisions), std::move(archives), stop);
    const auto tidied = co_await std::move(tidying);
    if (ended())
        co_return interrupted();
    // The deletion stands; a file left untidied is tidied by a later deletion.
    if (!tidied)
        qCInfo(lcDrive).noquote() << "Older files of a dated backup were left for later:" << tidied.error().description();
    co_return {};
}

QCoro::Task<Expected<bool, SyncError>> ClipboardDriveBackupDeletion::followTrashedBackup(DriveFileClient& client,
                                                                                         QStringList sources,
                                                                                         ClipboardDriveBackup written)
{
    // Another computer may have deleted the whole backup while the new file was on its
    // way: every file read is in the trash then, with the tombstones they held. The new
    // file follows them, or it would bring the deleted backup back, and with it records
    // that were deleted from it. (Files read that a newer one held may be in the trash
    // too: the backup stands, with the new file.) Readers apply the same rule to a file
    // that lands after its writer stopped asking.
    QPointer<ClipboardDriveBackupDeletion> self(this);
    auto checking = ClipboardDriveBackupSources::outlivedItsBackup(client, std::move(sources));
    const bool outlived = co_await std::move(checking);
    if (!self || client.operationEnded())
        co_return unexpected(SyncError(SyncError::Kind::signInCancelled));
    if (!outlived)
        co_return false;
    auto trashing = client.trashWithBackup(written);
    const auto trashed = co_await std::move(trashing);
    if (!self || client.operationEnded())
        co_return unexpected(SyncError(SyncError::Kind::signInCancelled));
    if (!trashed)
        co_return unexpected(trashed.error());
    files_.forgetBackup(written);
    browser_.forgetShownBackup(written.id);
    co_return true;
}

QCoro::Task<Expected<void, SyncError>> ClipboardDriveBackupDeletion::trashHeldFiles(DriveFileClient& client,
                                                                                   std::vector<DriveFileRevision> revisions,
                                                                                   std::vector<CloudClipboardArchive> archives,
                                                                                   std::stop_token stop)
{
    if (revisions.size() < 2)
        co_return {};
    std::vector<ClipboardDriveFileOrder> order;
    std::vector<const CloudClipboardArchive*> held;
    for (std::size_t index = 0; index < revisions.size(); ++index) {
        order.push_back({revisions[index].file.modifiedTime.value_or(QString()), revisions[index].file.id});
        held.push_back(&archives[index]);
    }
    const std::optional<std::size_t> kept = holderOfAll(order, held);
    if (!kept)
        co_return {};
    QPointer<ClipboardDriveBackupDeletion> self(this);
    const auto ended = [&] { return !self || stop.stop_requested(); };
    // The one kept must still be there as read: the others are otherwise the only copies
    // of what they hold. Each of those goes only while it is still the revision read (an
    // older version writes a dated backup in place).
    const auto stillAsRead = [&](std::size_t index) -> QCoro::Task<Expected<bool, SyncError>> {
        auto checking = client.fileRevision(revisions[index].file.id);
        const auto now = co_await std::move(checking);
        if (!now)
            co_return unexpected(now.error());
        co_return !now->trashed && now->isSameRevision(revisions[index]);
    };
    auto checkingKept = stillAsRead(*kept);
    const auto keptAsRead = co_await std::move(checkingKept);
    if (ended())
        co_return unexpected(SyncError(SyncError::Kind::signInCancelled));
    if (!keptAsRead)
        co_return unexpected(keptAsRead.error());
    if (!*keptAsRead)
        co_return {};
    for (std::size_t index = 0; index < revisions.size(); ++index) {
        if (index == *kept)
            continue;
        auto checking = stillAsRead(index);
        const auto asRead = co_await std::move(checking);
        if (ended())
            co_return unexpected(SyncError(SyncError::Kind::signInCancelled));
        if (!asRead)
            co_return unexpected(asRead.error());
        if (!*asRead)
            continue;
        auto trashing = client.trashFile(revisions[index].file);
        const auto trashed = co_await std::move(trashing);
        if (ended())
            co_return unexpected(SyncError(SyncError::Kind::signInCancelled));
        if (!trashed)
            co_return unexpected(trashed.error());
    }
    co_return {};
}

} // namespace kelmar

#include "moc_clipboard_drive_backup_deletion.cpp"
