#pragma once

#include "drive/clipboard_drive_backup.h"
#include "drive/clipboard_drive_environment.h"
#include "drive/sync_error.h"
#include "history/cloud_clipboard_archive.h"
#include "platform/expected.h"

#include <QObject>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <stop_token>
#include <vector>

namespace kelmar {

class ClipboardDriveActivity;
class ClipboardDriveBackupBrowser;
class ClipboardDriveBackupFiles;
class ClipboardDriveConnection;
class ClipboardDriveSyncRound;
class ClipboardModel;
class DriveFileClient;

// Deleting whole backups and single backed-up records. Each reports its outcome in the
// status line and does nothing while another operation runs.
class ClipboardDriveBackupDeletion final : public QObject {
    Q_OBJECT

public:
    ClipboardDriveBackupDeletion(const ClipboardDriveEnvironment& environment, ClipboardDriveActivity& activity,
                                 ClipboardDriveConnection& connection, ClipboardDriveBackupFiles& files,
                                 ClipboardDriveBackupBrowser& browser, ClipboardDriveSyncRound& round,
                                 QObject* parent = nullptr);

    // Moves a backup, every file of its name, to the Drive trash; the main archive takes
    // its delta files, pauses automatic sync and its local cache with it.
    QCoro::Task<void> deleteBackup(ClipboardDriveBackup backup);
    // Removes one record from the shown backup: from the main archive through the
    // deletions file (and from this computer's history), from a dated backup through a
    // new file of its name that holds the rest.
    QCoro::Task<void> deleteCloudRecord(CloudClipboardRecord record, ClipboardModel& model);

private:
    // Trashes every file of a dated backup's name, as a listing made now shows them, the
    // older ones first.
    QCoro::Task<Expected<void, SyncError>> trashDatedBackup(DriveFileClient& client, ClipboardDriveBackup backup);
    // Writes the dated backup's files as one new file without the record (and with its
    // tombstone) beside them; success only once Drive holds it.
    QCoro::Task<Expected<void, SyncError>> deleteFromDatedBackup(ClipboardDriveBackup backup, QUuid id,
                                                                 std::stop_token stop);
    // Trashes `written` when every file read for it (its sources) went to the trash
    // meanwhile with the whole backup; true when it did.
    QCoro::Task<Expected<bool, SyncError>> followTrashedBackup(DriveFileClient& client, QStringList sources,
                                                             ClipboardDriveBackup written);
    // Of files of one backup read at these revisions: when one holds all the others and
    // is still as read, trashes the others that are still as read.
    QCoro::Task<Expected<void, SyncError>> trashHeldFiles(DriveFileClient& client, std::vector<DriveFileRevision> revisions,
                                                          std::vector<CloudClipboardArchive> archives, std::stop_token stop);

    const ClipboardDriveEnvironment& environment_;
    ClipboardDriveActivity& activity_;
    ClipboardDriveConnection& connection_;
    ClipboardDriveBackupFiles& files_;
    ClipboardDriveBackupBrowser& browser_;
    ClipboardDriveSyncRound& round_;
};

} // namespace kelmar
