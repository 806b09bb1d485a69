#pragma once

#include "drive/clipboard_drive_backup.h"
#include "drive/clipboard_drive_delta_files.h"
#include "drive/clipboard_drive_environment.h"
#include "drive/sync_error.h"
#include "history/cloud_clipboard_archive.h"
#include "platform/expected.h"

#include <QObject>
#include <QSet>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stop_token>
#include <vector>

namespace kelmar {

class ClipboardDriveActivity;
class ClipboardDriveBackupFiles;
class ClipboardDriveConnection;
class ClipboardModel;

// The backup screen's operations beside automatic sync: listing the backups, dated
// backups, opening a backup from memory, disk or Drive, and restoring chosen records
// into the history. It holds the backup opened on the screen and its records.
//
// Each operation reports its outcome in the status line and does nothing while another
// operation runs, except opening a backup held in a cache and restoring.
class ClipboardDriveBackupBrowser final : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<kelmar::ClipboardDriveBackup> selectedBackup READ selectedBackup NOTIFY selectedBackupChanged)
    Q_PROPERTY(std::vector<kelmar::CloudClipboardRecord> previewRecords READ previewRecords NOTIFY previewRecordsChanged)

public:
    ClipboardDriveBackupBrowser(const ClipboardDriveEnvironment& environment, ClipboardDriveActivity& activity,
                                ClipboardDriveConnection& connection, ClipboardDriveBackupFiles& files,
                                QObject* parent = nullptr);

    // The backup opened on the backup screen, whose records previewRecords shows.
    const std::optional<ClipboardDriveBackup>& selectedBackup() const { return selectedBackup_; }
    const std::vector<CloudClipboardRecord>& previewRecords() const { return previewRecords_; }
    // Whether delta records of a shown main archive are still being fetched.
    bool isLoadingDeltaRecords() const { return deltaRecordLoads_ > 0; }

    // Uploads the current backup selection as a new dated backup and lists again.
    QCoro::Task<void> saveSnapshot(ClipboardModel& model);
    // Lists the backups, the delta files and the account details again.
    QCoro::Task<void> refreshBackups();
    // Shows a backup's records, those of every file of its name together (see
    // ClipboardDriveBackupSets): from memory, from the disk cache, or downloaded (a main
    // archive only while it is not in the trash).
    QCoro::Task<void> openBackup(ClipboardDriveBackup backup);
    // Brings chosen records back into the history, skipping content it already holds
    // unless identical items are kept. It takes the engine's turn (nothing happens while
    // another operation runs) and reads Drive's deletions first: a record deleted on any
    // computer comes back under a new identifier.
    QCoro::Task<void> restoreRecords(std::vector<CloudClipboardRecord> records, ClipboardModel& model);

    // Downloads the delta records not known yet; trouble becomes the status. When the
    // main archive is shown, the preview and status are updated. Nothing is shown once
    // the connection it started under has ended. The item files it could not load, or
    // the failure that stopped it (the listing or the deletions file).
    QCoro::Task<Expected<ClipboardDriveDeltaFiles::UnloadedFiles, SyncError>> loadMissingDeltaRecords(std::stop_token stop);
    // A sync round wrote the main archive (to `file`, when Drive named it): when a main
    // archive is shown, the written records are, under the written file's listed entry.
    void showWrittenMainArchive(const CloudClipboardArchive& written, const std::optional<ClipboardDriveBackup>& file);
    // The main archive in memory joined with the known delta records, when it is shown.
    void refreshShownMainArchive();
    // A backup went to the trash: it is no longer shown.
    void forgetShownBackup(const QString& backupID);
    // A record was deleted from the shown backup.
    void removeShownRecord(const QUuid& id);

Q_SIGNALS:
    void selectedBackupChanged();
    void previewRecordsChanged();

private:
    // Shows an opened backup, read from these files: selection, records and status.
    void showArchive(const ClipboardDriveBackup& backup, const QList<ClipboardDriveBackup>& files,
                     const CloudClipboardArchive& archive);
    // What the files read of one backup hold together (those not read left out).
    static CloudClipboardArchive combinedArchive(const std::vector<std::optional<CloudClipboardArchive>>& read);
    // The identifiers deleted anywhere, read from Drive now: the deletions file, the
    // main archive's, and those of the `chosen` records whose item file is in the trash
    // (none without a connection).
    QCoro::Task<Expected<QSet<QUuid>, SyncError>> deletedAnywhere(QSet<QUuid> chosen, std::stop_token stop);
    bool isMainArchiveShown() const;
    void setSelectedBackup(std::optional<ClipboardDriveBackup> value);
    void setPreviewRecords(std::vector<CloudClipboardRecord> value);

    const ClipboardDriveEnvironment& environment_;
    ClipboardDriveActivity& activity_;
    ClipboardDriveConnection& connection_;
    ClipboardDriveBackupFiles& files_;
    std::optional<ClipboardDriveBackup> selectedBackup_;
    std::vector<CloudClipboardRecord> previewRecords_;
    // The main archives shown (several while a newer one stands beside an older), and
    // what they hold together: the base the delta records join.
    QList<ClipboardDriveBackup> shownMainFiles_;
    std::optional<CloudClipboardArchive> shownMainArchive_;
    int deltaRecordLoads_ = 0;
};

} // namespace kelmar
