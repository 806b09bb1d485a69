/*
 * Implements the read-compare-write-compare rewrite of a shared Drive file. The file's current
 * revision is fetched and compared with the one the caller read, and the content is uploaded only
 * if they match. Afterwards the revision is fetched again to see whether this write is still the
 * file's latest. A failure of any of the three calls ends the rewrite with that call's error.
 */
#include "drive/drive_shared_file_rewrite.h"

#include "drive/drive_file_client.h"
#include "platform/log_categories.h"

namespace kelmar {

QCoro::Task<Expected<SharedFileRewrite, SyncError>> rewriteIfUnchanged(DriveFileClient& client, DriveFileRevision read,
                                                                      QByteArray content)
{
    SharedFileRewrite result;
    auto checking = client.fileRevision(read.file.id);
    const auto before = co_await std::move(checking);
    if (!before)
        co_return unexpected(before.error());
    // On a mismatch, `written` stays empty and nothing is uploaded, so the caller starts over from
    // Drive's current file.
    if (!before->isSameRevision(read)) {
        qCInfo(lcDrive) << "A shared Drive file changed since it was read; it is read again before it is written";
        result.outcome = SharedFileRewrite::Outcome::changedBeforeWrite;
        co_return result;
    }
    auto updating = client.updateBackup(read.file.id, std::move(content));
    auto written = co_await std::move(updating);
    if (!written)
        co_return unexpected(written.error());
    result.written = std::move(*written);
    auto confirming = client.fileRevision(read.file.id);
    const auto after = co_await std::move(confirming);
    if (!after)
        co_return unexpected(after.error());
    // This compares against the revision the upload reported, which catches a write that landed
    // between the upload and this check.
    if (!after->isSameRevision(*result.written)) {
        qCInfo(lcDrive) << "Another computer wrote a shared Drive file right after this one did";
        result.outcome = SharedFileRewrite::Outcome::overwrittenAfterWrite;
    }
    co_return result;
}

} // namespace kelmar
