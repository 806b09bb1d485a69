// The last step of every merge into the main archive, whether of item files (the fold)
// or of other main archives: the archive goes to Drive first, and only then the files
// whose records it now holds go to the trash. Reversed, a crash or a failed request in
// between would lose records; in this order it leaves them on Drive twice, which
// readers accept.
//
// Drive v3 cannot make an update conditional: the write is made only while the archive
// is still the revision the merge read, and an unchanged archive is read once more for
// the same reason, since the files it replaces may be trashed only when what they hold
// is in the archive that is on Drive.
#include "drive/clipboard_drive_sync_round.h"

#include "drive/clipboard_drive_backup_files.h"
#include "drive/drive_file_client.h"
#include "drive/drive_shared_file_rewrite.h"
#include "platform/log_categories.h"

#include <QPointer>

namespace kelmar {
namespace {

// The round went away, or the connection it worked for ended; nobody reads the text.
SyncError publishInterrupted()
{
    return SyncError(SyncError::Kind::signInCancelled);
}

} // namespace

QCoro::Task<Expected<std::optional<ClipboardDriveBackup>, SyncError>>
ClipboardDriveSyncRound::publishMergedArchive(DriveFileClient& client, DriveFileRevision read,
                                              FoldedDriveArchive merged, QByteArray json,
                                              QList<ReplacedDriveFile> replaced, std::stop_token stop)
{
    using Published = std::optional<ClipboardDriveBackup>;
    QPointer<ClipboardDriveSyncRound> self(this);
    const auto ended = [&] { return !self || stop.stop_requested(); };

    ClipboardDriveBackup current = read.file;
    if (merged.changed) {
        auto rewriting = rewriteIfUnchanged(client, read, json);
        const auto rewrite = co_await std::move(rewriting);
        if (ended())
            co_return unexpected(publishInterrupted());
        if (!rewrite)
            co_return unexpected(rewrite.error());
        // Overwritten at once, the archive on Drive may lack what this merge wrote: the
        // replaced files stay, and the merge starts over from that archive.
        if (rewrite->outcome != SharedFileRewrite::Outcome::written)
            co_return Published();
        current = rewrite->written->file;
        files_.setCachedArchive(CachedDriveArchive{current, std::move(merged.archive)});
        auto keeping = files_.saveCachedArchive(std::move(json), current);
        co_await std::move(keeping);
        if (ended())
            co_return unexpected(publishInterrupted());
    } else {
        // Nothing new to write (files whose records the archive holds already, or records
        // it has no room for): the archive read must still be the one on Drive.
        auto confirming = client.fileRevision(read.file.id);
        const auto now = co_await std::move(confirming);
        if (ended())
            co_return unexpected(publishInterrupted());
        if (!now)
            co_return unexpected(now.error());
        if (!now->isSameRevision(read))
            co_return Published();
    }
    if (merged.leftOut > 0)
        qCInfo(lcDrive) << "Merging into the main archive left out" << merged.leftOut << "of the oldest backed-up items";

    for (const ReplacedDriveFile& each : std::as_const(replaced)) {
        if (each.mergedRevision) {
            auto checking = client.fileRevision(each.file.id);
            const auto now = co_await std::move(checking);
            if (ended())
                co_return unexpected(publishInterrupted());
            if (!now)
                co_return unexpected(now.error());
            if (!now->isSameRevision(*each.mergedRevision))
                co_return Published();
        }
        auto trashing = client.trashFile(each.file);
        const auto trashed = co_await std::move(trashing);
        if (ended())
            co_return unexpected(publishInterrupted());
        if (!trashed)
            co_return unexpected(trashed.error());
        if (!each.mergedRevision)
            if (const std::optional<QUuid> id = ClipboardDriveDeltaFiles::deltaRecordID(each.file))
                files_.deltaFiles().forgetRecord(*id);
    }
    co_return Published(current);
}

} // namespace kelmar
