/*
 * Decides whether a file listed on Drive still counts as part of its backup. currentFile fetches
 * the file's revision: a trashed file yields nothing, and a file naming no sources is returned as
 * it is. Otherwise outlivedItsBackup asks each named source, and the file is dropped and sent to
 * the trash only when the sources show that the backup went before it. A failure to fetch the file
 * itself is an error, while a failed question about a source keeps the file.
 */
#include "drive/clipboard_drive_backup_sources.h"

#include "platform/log_categories.h"

namespace kelmar {

QCoro::Task<bool> ClipboardDriveBackupSources::outlivedItsBackup(DriveFileClient& client, QStringList sources)
{
    bool wentWithBackup = false;
    for (const QString& source : std::as_const(sources)) {
        auto asking = client.fileRevision(source);
        const auto now = co_await std::move(asking);
        // The first source that cannot be read or is not in the trash ends the loop with false,
        // and the remaining sources are not asked.
        if (!now || !now->trashed)
            co_return false;
        // Example: with sources A (trashed, unmarked) and B (trashed with its backup), the result
        // is true; with both trashed unmarked, it is false.
        wentWithBackup = wentWithBackup || now->trashedWithBackup;
    }
    co_return wentWithBackup;
}

QCoro::Task<Expected<std::optional<DriveFileRevision>, SyncError>> ClipboardDriveBackupSources::currentFile(DriveFileClient& client,
                                                                                                          QString fileID)
{
    auto asking = client.fileRevision(fileID);
    const auto revision = co_await std::move(asking);
    if (!revision)
        co_return unexpected(revision.error());
    if (revision->trashed)
        co_return std::optional<DriveFileRevision>();
    if (revision->sources.isEmpty())
        co_return std::optional<DriveFileRevision>(*revision);
    auto checking = outlivedItsBackup(client, revision->sources);
    if (!co_await std::move(checking))
        co_return std::optional<DriveFileRevision>(*revision);
    // The operation may have ended while the sources were asked; the trash request is then not
    // sent.
    if (client.operationEnded())
        co_return unexpected(SyncError(SyncError::Kind::signInCancelled));
    qCInfo(lcDrive).noquote() << "A file of a deleted dated backup landed after the backup went to the trash; it follows it";
    auto trashing = client.trashWithBackup(revision->file);
    // A failed trash is only logged; the file is still reported as gone, so readers skip it.
    if (const auto trashed = co_await std::move(trashing); !trashed)
        qCInfo(lcDrive).noquote() << "It stays on Drive for now:" << trashed.error().description();
    co_return std::optional<DriveFileRevision>();
}

} // namespace kelmar
