// Deleting whole backups and single backed-up records. The main archive and its delta
// files go to the Drive trash together, and automatic sync pauses so that the next save
// does not bring it straight back; a record deleted from the main archive is recorded
// in the deletions file and leaves this computer's history too; a dated backup is
// rewritten without the record.
#include "drive/clipboard_google_drive_sync.h"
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
QCoro::Task<void> ClipboardGoogleDriveSync::deleteBackup(ClipboardDriveBackup backup)
{
    if (isSyncing_)
        co_return;
    setSyncing(true);
    QPointer<ClipboardGoogleDriveSync> self(this);
    const std::stop_token stop = connectionToken();
    // Disconnected meanwhile: the operation ends without a word (the status says so).
    const auto ended = [&] {
        if (self && stop.stop_requested())
            setSyncing(false);
        return !self || stop.stop_requested();
    };
    const auto fail = [this](const SyncError& error) {
        qCWarning(lcDrive).noquote() << "A Drive backup could not be deleted:" << error.description();
        setStatus(englishMessage("Delete failed: %@", error.description()));
        setSyncing(false);
    };
    DriveFileClient client = driveClient(stop);
    auto trashing = client.trashFile(backup);
    const auto trashed = co_await std::move(trashing);
    if (ended())
        co_return;
    if (!trashed) {
        fail(trashed.error());
        co_return;
    }

    const bool isMain = ClipboardDriveUploadPolicy::isMainArchive(backup);
    if (isMain) {
        if (scheduledSync_)
            scheduledSync_->stop();
        Settings::write(*environment_.defaults, Settings::autoSync, false);
        // The local copies of the trashed archive would only bring it back.
        forgetCachedArchives();
        // Listed again: delta files another computer uploaded since the last listing
        // would otherwise survive and bring their items back.
        auto refreshing = refreshDeltaFiles(stop);
        const auto refreshed = co_await std::move(refreshing);
        if (ended())
            co_return;
        if (!refreshed) {
            fail(refreshed.error());
            co_return;
        }
        const QList<ClipboardDriveBackup> deltas = deltaFiles_.deltaFiles();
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
        deltaFiles_.clear();
        setDeltaStorageBytes(0);
    }

    QList<ClipboardDriveBackup> remaining = backups_;
    remaining.removeIf([&backup](const ClipboardDriveBackup& entry) { return entry.id == backup.id; });
    setBackups(std::move(remaining));
    if (cachedArchive_ && cachedArchive_->file.id == backup.id)
        cachedArchive_.reset();
    if (selectedBackup_ && selectedBackup_->id == backup.id) {
        setSelectedBackup(std::nullopt);
        setPreviewRecords({});
    }
    setStatus(isMain ? KELMAR_MESSAGE("Backup moved to Google Drive Trash. Auto sync is paused; local history is kept.")
                     : KELMAR_MESSAGE("Backup moved to Google Drive Trash"));
    setSyncing(false);
}

QCoro::Task<void> ClipboardGoogleDriveSync::deleteCloudRecord(CloudClipboardRecord record, ClipboardModel& model)
{
    if (!selectedBackup_ || isSyncing_)
        co_return;
    const ClipboardDriveBackup backup = *selectedBackup_;
    setSyncing(true);
    QPointer<ClipboardGoogleDriveSync> self(this);
    QPointer<ClipboardModel> history(&model);
    const std::stop_token stop = connectionToken();
    const auto ended = [&] {
        if (self && stop.stop_requested())
            setSyncing(false);
        return !self || stop.stop_requested();
    };
    const QUuid id = record.id;
    const auto fail = [this](const QString& text) {
        qCWarning(lcDrive).noquote() << "A backed-up item could not be deleted:" << text;
        setStatus(englishMessage("Delete failed: %@", text));
        setSyncing(false);
    };

    if (ClipboardDriveUploadPolicy::isMainArchive(backup)) {
        auto loading = loadDeltaDeletedIDs(stop);
        auto deleted = co_await std::move(loading);
        if (ended())
            co_return;
        if (!deleted) {
            fail(deleted.error().description());
            co_return;
        }
        deleted->insert(id);
        auto saving = saveDeltaDeletedIDs(*deleted, stop);
        const auto saved = co_await std::move(saving);
        if (ended())
            co_return;
        if (!saved) {
            fail(saved.error().description());
            co_return;
        }
        const QList<ClipboardDriveBackup> deltas = deltaFiles_.deltaFiles();
        for (const ClipboardDriveBackup& delta : deltas) {
            if (ClipboardDriveDeltaFiles::deltaRecordID(delta) != id)
                continue;
            DriveFileClient client = driveClient(stop);
            auto trashing = client.trashFile(delta);
            const auto trashed = co_await std::move(trashing);
            if (ended())
                co_return;
            if (!trashed) {
                fail(trashed.error().description());
                co_return;
            }
            deltaFiles_.forgetRecord(id);
            break;
        }
        auto refreshing = refreshDeltaFiles(stop);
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
        DriveFileClient client = driveClient(stop);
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
            auto downloading = downloadArchive(backup.id, stop);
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
        cachedArchive_.reset();
        // The listed entry still names the earlier revision until the list is loaded
        // again; its disk copy now holds the rewritten archive, so opening it cannot
        // bring the deleted record back.
        auto caching = saveCachedArchive(*rewritten, backup);
        co_await std::move(caching);
        if (ended())
            co_return;
    }

    std::vector<CloudClipboardRecord> shown = previewRecords_;
    std::erase_if(shown, [&id](const CloudClipboardRecord& each) { return each.id == id; });
    setPreviewRecords(std::move(shown));
    setStatus(KELMAR_MESSAGE("Item deleted from this Google Drive backup"));
    setSyncing(false);
}

} // namespace kelmar
