// Folding delta files into the main archive. Without it every new item adds a delta
// file for good, and a backup could grow past what any computer can list quickly or
// restore. The main archive is rewritten with the folded records first; only after
// that upload has succeeded are the folded delta files moved to the trash, so a crash
// or failure in between leaves every record on Drive (twice, which readers accept).
#include "drive/clipboard_google_drive_sync.h"

#include "drive/clipboard_drive_record_limits.h"
#include "drive/clipboard_drive_upload_policy.h"
#include "history/cloud_clipboard_archive_files.h"
#include "platform/log_categories.h"
#include "platform/off_gui_thread.h"

#include <QPointer>

namespace kelmar {
namespace {

// The engine went away during a fold (the process is ending); nobody reads the text.
SyncError foldInterrupted()
{
    return SyncError(SyncError::Kind::signInCancelled);
}

struct FoldedMainArchive final {
    CloudClipboardArchive archive;
    QByteArray json;
    qint64 leftOut = 0;
};

} // namespace

QCoro::Task<Expected<std::optional<CloudClipboardArchive>, SyncError>>
ClipboardGoogleDriveSync::mainArchiveOf(ClipboardDriveBackup main, bool download)
{
    using Result = Expected<std::optional<CloudClipboardArchive>, SyncError>;
    if (cachedArchive_ && ClipboardDriveDeltaFiles::matches(cachedArchive_->file, main)) {
        const CloudClipboardArchive archive = cachedArchive_->archive;
        co_return Result(archive);
    }
    QPointer<ClipboardGoogleDriveSync> self(this);
    auto loading = loadCachedArchive(main);
    std::optional<CloudClipboardArchive> cached = co_await std::move(loading);
    if (!self)
        co_return unexpected(foldInterrupted());
    if (cached) {
        setCachedArchive(CachedDriveArchive{main, *cached});
        co_return Result(std::move(cached));
    }
    if (!download)
        co_return Result(std::nullopt);
    auto downloading = downloadArchive(main.id);
    auto downloaded = co_await std::move(downloading);
    if (!self)
        co_return unexpected(foldInterrupted());
    if (!downloaded)
        co_return unexpected(downloaded.error());
    setCachedArchive(CachedDriveArchive{main, downloaded->archive});
    auto saving = saveCachedArchive(downloaded->bytes, main);
    co_await std::move(saving);
    if (!self)
        co_return unexpected(foldInterrupted());
    co_return Result(std::move(downloaded->archive));
}

QCoro::Task<Expected<void, SyncError>> ClipboardGoogleDriveSync::foldDeltaFiles(ClipboardDriveBackup main)
{
    QPointer<ClipboardGoogleDriveSync> self(this);
    auto reading = mainArchiveOf(main, true);
    auto base = co_await std::move(reading);
    if (!self)
        co_return unexpected(foldInterrupted());
    if (!base)
        co_return unexpected(base.error());
    if (!base->has_value())
        co_return unexpected(SyncError(SyncError::Kind::invalidBackup));

    DriveFileClient client = driveClient();
    auto loading = deltaFiles_.loadMissingRecords(client);
    const auto loaded = co_await std::move(loading);
    if (!self)
        co_return unexpected(foldInterrupted());
    if (!loaded)
        co_return unexpected(loaded.error());

    // The item files whose records are known now are the ones folded and later trashed;
    // files uploaded meanwhile by another computer stay.
    QList<ClipboardDriveBackup> folded;
    std::vector<CloudClipboardRecord> records;
    for (const ClipboardDriveBackup& file : deltaFiles_.deltaFiles()) {
        const std::optional<QUuid> id = ClipboardDriveDeltaFiles::deltaRecordID(file);
        if (!id)
            continue;
        const auto record = deltaFiles_.cachedDeltaRecords().constFind(*id);
        if (record == deltaFiles_.cachedDeltaRecords().cend())
            continue;
        folded.append(file);
        records.push_back(*record);
    }

    auto foldWork = [mainRecords = std::move(**base), records = std::move(records),
                     deletions = deltaFiles_.cachedDeltaDeletedIDs()] {
        FoldedDriveArchive result = foldDeltaRecords(mainRecords, records, deletions);
        QByteArray json = result.archive.encoded();
        return FoldedMainArchive{std::move(result.archive), std::move(json), result.leftOut};
    };
    auto folding = runOffGuiThread(std::move(foldWork));
    const FoldedMainArchive written = co_await std::move(folding);
    if (!self)
        co_return unexpected(foldInterrupted());
    if (!written.archive.isValid())
        co_return unexpected(SyncError(SyncError::Kind::invalidBackup));
    if (written.leftOut > 0)
        qCInfo(lcDrive) << "Folding left out" << written.leftOut << "of the oldest backed-up items";

    auto updating = client.updateBackup(main.id, written.json);
    const auto updated = co_await std::move(updating);
    if (!self)
        co_return unexpected(foldInterrupted());
    if (!updated)
        co_return unexpected(updated.error());
    auto listing = refreshBackupList();
    const auto listed = co_await std::move(listing);
    if (!self)
        co_return unexpected(foldInterrupted());
    if (!listed)
        co_return unexpected(listed.error());
    for (const ClipboardDriveBackup& file : backups_) {
        if (!ClipboardDriveUploadPolicy::isMainArchive(file))
            continue;
        setCachedArchive(CachedDriveArchive{file, written.archive});
        auto keeping = saveCachedArchive(written.json, file);
        co_await std::move(keeping);
        if (!self)
            co_return unexpected(foldInterrupted());
        break;
    }

    // Every folded record is in the main archive now.
    for (const ClipboardDriveBackup& file : std::as_const(folded)) {
        auto trashing = client.trashFile(file);
        const auto trashed = co_await std::move(trashing);
        if (!self)
            co_return unexpected(foldInterrupted());
        if (!trashed)
            co_return unexpected(trashed.error());
        if (const std::optional<QUuid> id = ClipboardDriveDeltaFiles::deltaRecordID(file))
            deltaFiles_.forgetRecord(*id);
    }
    auto refreshing = refreshDeltaFiles();
    const auto refreshed = co_await std::move(refreshing);
    if (!refreshed)
        co_return unexpected(refreshed.error());
    co_return {};
}

} // namespace kelmar
