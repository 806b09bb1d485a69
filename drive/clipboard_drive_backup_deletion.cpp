// Deleting whole backups and single backed-up records. The main archive and its delta
// files go to the Drive trash together, and automatic sync pauses so that the next save
// does not bring it straight back; a record deleted from the main archive is recorded
// in the deletions file and leaves this computer's history too; a dated backup is
// rewritten without the record.
#include "drive/clipboard_drive_backup_deletion.h"

#include "drive/clipboard_drive_activity.h"
#include "drive/clipboard_drive_backup_browser.h"
#include "drive/clipboard_drive_backup_files.h"
#include "drive/clipboard_drive_connection.h"
#include "drive/clipboard_drive_sync_round.h"
#include "drive/clipboard_drive_upload_policy.h"
#include "drive/drive_shared_file_rewrite.h"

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
    auto trashing = client.trashFile(backup);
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
        // A fold or merge may have written another main archive beside it (the older one
        // goes only in a later round): the backup is all of them.
        auto listingMains = client.listBackups();
        const auto mains = co_await std::move(listingMains);
        if (ended())
            co_return;
        if (!mains) {
            fail(mains.error());
            co_return;
        }
        for (const ClipboardDriveBackup& other : *mains) {
            if (!ClipboardDriveUploadPolicy::isMainArchive(other) || other.id == backup.id)
                continue;
            auto trashingOther = client.trashFile(other);
            const auto trashedOther = co_await std::move(trashingOther);
            if (ended())
                co_return;
            if (!trashedOther) {
                fail(trashedOther.error());
                co_return;
            }
            files_.forgetBackup(other);
        }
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
            auto trashingDelta = client.trashFile(delta);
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
        // Another computer may delete from the same dated backup: it is rewritten only
        // while it is the revision read.
        DriveFileClient client = connection_.driveClient(stop);
        std::optional<QByteArray> rewritten;
        for (int attempt = 0; !rewritten && attempt < maximumSharedFileRewrites; ++attempt) {
            auto reading = client.fileRevision(backup.id);
            const auto revision = co_await std::move(reading);
            if (ended())
                co_return;
            if (!revision) {
                fail(revision.error().description());
                co_return;
            }
            auto downloading = files_.downloadArchive(revision->file, stop);
            auto downloaded = co_await std::move(downloading);
            if (ended())
                co_return;
            if (!downloaded) {
                fail(downloaded.error().description());
                co_return;
            }
            CloudClipboardArchive* decoded = &downloaded->archive;
            std::erase_if(decoded->records, [&id](const CloudClipboardRecord& each) { return each.id == id; });
            decoded->deletedIDs.insert(id);
            auto encoding = ClipboardDriveDeltaFiles::encodeArchiveOffGuiThread(*decoded);
            QByteArray bytes = co_await std::move(encoding);
            if (ended())
                co_return;
            auto rewriting = rewriteIfUnchanged(client, *revision, bytes);
            const auto rewrite = co_await std::move(rewriting);
            if (ended())
                co_return;
            if (!rewrite) {
                fail(rewrite.error().description());
                co_return;
            }
            if (rewrite->outcome != SharedFileRewrite::Outcome::changedBeforeWrite)
                rewritten = std::move(bytes);
        }
        if (!rewritten) {
            fail(SyncError(SyncError::Kind::backupChangedMeanwhile).description());
            co_return;
        }
        files_.setCachedArchive(std::nullopt);
        // The listed entry still names the earlier revision until the list is loaded
        // again; its disk copy now holds the rewritten archive, so opening it cannot
        // bring the deleted record back.
        auto caching = files_.saveCachedArchive(*rewritten, backup);
        co_await std::move(caching);
        if (ended())
            co_return;
    }

    browser_.removeShownRecord(id);
    activity_.setStatus(KELMAR_MESSAGE("Item deleted from this Google Drive backup"));
    activity_.setSyncing(false);
}

} // namespace kelmar

#include "moc_clipboard_drive_backup_deletion.cpp"
