#pragma once

#include "drive/clipboard_drive_backup.h"
#include "drive/clipboard_drive_environment.h"
#include "history/cloud_clipboard_archive.h"

#include <QObject>

#include <qcoro/qcorotask.h>

namespace kelmar {

class ClipboardDriveActivity;
class ClipboardDriveBackupBrowser;
class ClipboardDriveBackupFiles;
class ClipboardDriveConnection;
class ClipboardDriveSyncRound;
class ClipboardModel;

// Deleting whole backups and single backed-up records. Each reports its outcome in the
// status line and does nothing while another operation runs.
class ClipboardDriveBackupDeletion final : public QObject {
    Q_OBJECT

public:
    ClipboardDriveBackupDeletion(const ClipboardDriveEnvironment& environment, ClipboardDriveActivity& activity,
                                 ClipboardDriveConnection& connection, ClipboardDriveBackupFiles& files,
                                 ClipboardDriveBackupBrowser& browser, ClipboardDriveSyncRound& round,
                                 QObject* parent = nullptr);

    // Moves a backup to the Drive trash; the main archive takes its delta files, pauses
    // automatic sync and its local cache with it.
    QCoro::Task<void> deleteBackup(ClipboardDriveBackup backup);
    // Removes one record from the shown backup: from the main archive through the
    // deletions file (and from this computer's history), from a dated backup by
    // rewriting it.
    QCoro::Task<void> deleteCloudRecord(CloudClipboardRecord record, ClipboardModel& model);

private:
    const ClipboardDriveEnvironment& environment_;
    ClipboardDriveActivity& activity_;
    ClipboardDriveConnection& connection_;
    ClipboardDriveBackupFiles& files_;
    ClipboardDriveBackupBrowser& browser_;
    ClipboardDriveSyncRound& round_;
};

} // namespace kelmar
