#pragma once

#include "drive/clipboard_drive_backup.h"
#include "drive/clipboard_drive_delta_files.h"
#include "drive/clipboard_drive_environment.h"
#include "drive/clipboard_drive_record_limits.h"
#include "drive/sync_error.h"
#include "history/clipboard_sync_scheduler.h"
#include "platform/expected.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stop_token>

class QTimer;

namespace kelmar {

class ClipboardDriveActivity;
class ClipboardDriveBackupBrowser;
class ClipboardDriveBackupFiles;
class ClipboardDriveConnection;
class ClipboardModel;
class DriveFileClient;

// One sync round between the history and the Drive backup, its outcome in the status
// line, and the debounced automatic round the history asks for after every save.
//
// A round belongs to the connection it started under: every step checks its stop
// token, so a round whose connection ended stops before its next request or merge.
class ClipboardDriveSyncRound final : public QObject, public ClipboardSyncScheduler {
    Q_OBJECT

public:
    ClipboardDriveSyncRound(const ClipboardDriveEnvironment& environment, ClipboardDriveActivity& activity,
                            ClipboardDriveConnection& connection, ClipboardDriveBackupFiles& files,
                            ClipboardDriveBackupBrowser& browser, QObject* parent = nullptr);

    // One sync round between the history and the Drive backup; its outcome is the
    // status text. Does nothing when not connected or while an operation runs.
    QCoro::Task<void> syncNow(ClipboardModel& model);
    // Asks for one automatic sync round after a short wait; returns at once. Nothing
    // happens with automatic sync off, without a connection or while an operation runs;
    // a new request during the wait replaces the pending one.
    void scheduleSync(ClipboardModel& model) override;
    // Whether an automatic round is waiting to start.
    bool hasScheduledSync() const;
    // Drops the automatic round waiting to start, if any.
    void cancelScheduledSync();

private:
    // The round and its paths (clipboard_drive_sync_round.cpp); each gives the round's
    // final status text or the failure's description.
    QCoro::Task<Expected<QString, QString>> runSyncRound(QPointer<ClipboardModel> model, std::stop_token stop);
    QCoro::Task<Expected<QString, QString>> runFullPath(QPointer<ClipboardModel> model,
                                                        std::optional<ClipboardDriveBackup> main, std::stop_token stop);
    QCoro::Task<Expected<QString, QString>> runDeltaPath(QPointer<ClipboardModel> model, ClipboardDriveBackup main,
                                                         std::stop_token stop);
    QCoro::Task<Expected<QString, QString>> runRestorePath(QPointer<ClipboardModel> model, ClipboardDriveBackup main,
                                                           QSet<QUuid> deletions, std::stop_token stop);
    // Folds the item delta files into the main archive (clipboard_drive_sync_fold.cpp).
    // The main archive is rewritten only while it is the revision read, and only the
    // delta files whose records are in the archive that stayed on Drive go to the trash.
    // Item files that could not be loaded are left out and stay on Drive.
    struct FoldOutcome final {
        qint64 leftOut = 0; // the oldest records the main archive had no room for
        ClipboardDriveDeltaFiles::UnloadedFiles unloaded;
    };
    QCoro::Task<Expected<FoldOutcome, SyncError>> foldDeltaFiles(ClipboardDriveBackup main, std::stop_token stop);
    // Merges into the history the backed-up records it lacks (clipboard_drive_sync_pull.cpp):
    // those of the round's main archive (none when there is none this version reads) and
    // of the item files that no tombstone names, as far as the history keeps them. The
    // item files it could not load.
    QCoro::Task<Expected<ClipboardDriveDeltaFiles::UnloadedFiles, QString>>
    pullMissingRecords(QPointer<ClipboardModel> model, std::optional<ClipboardDriveBackup> main, QSet<QUuid> deletions,
                       std::stop_token stop);
    // Merges every live main archive this version reads into the one with the lowest id,
    // then trashes the others (clipboard_drive_sync_mains.cpp). The entry of the one kept
    // (none when none can be read), and how many of the oldest records the merged
    // archive had no room for.
    struct MergedMainArchives final {
        std::optional<ClipboardDriveBackup> kept;
        qint64 leftOut = 0;
    };
    QCoro::Task<Expected<MergedMainArchives, SyncError>> mergeMainArchives(QList<ClipboardDriveBackup> mains,
                                                                           std::stop_token stop);
    // A file a merged main archive takes the place of: an item file folded into it, or
    // another main archive merged into it.
    struct ReplacedDriveFile final {
        ClipboardDriveBackup file;
        // For another main archive, the revision merged: other computers rewrite main
        // archives, so it goes only while it is still that revision. None for an item
        // file: nobody rewrites one, and its record, kept here, is forgotten with it.
        std::optional<DriveFileRevision> mergedRevision;
    };
    // Puts a merged main archive on Drive in place of the revision `read`, then trashes
    // the files it replaces, in that order, so a crash or another computer's write in
    // between leaves every record on Drive (clipboard_drive_sync_publish.cpp). A changed
    // archive (with its `json`) is written only while `read` is still the file's
    // revision; an unchanged one must still be that revision. The archive's entry as it
    // is on Drive now; none when Drive changed meanwhile and the merge must start over
    // from what it holds then.
    QCoro::Task<Expected<std::optional<ClipboardDriveBackup>, SyncError>>
    publishMergedArchive(DriveFileClient& client, DriveFileRevision read, FoldedDriveArchive merged, QByteArray json,
                         QList<ReplacedDriveFile> replaced, std::stop_token stop);
    // Merges an archive into the history, then lists the archives again.
    QCoro::Task<Expected<void, QString>> mergeAndListBackups(QPointer<ClipboardModel> model, QByteArray json,
                                                           std::stop_token stop);

    // The round's status with the records its merges and folds left out, if any: the
    // oldest ones the main archive had no room for.
    QString withOlderLeftOut(const QString& status) const;

    // What the last successful round showed Drive to hold (clipboard_drive_sync_claim.cpp):
    // a status that says the backup is synced or up to date stays only while no item the
    // backup takes, and no deletion, has come since; then it says what waits, and for what.
    void confirmRound(const QSet<QUuid>& itemsAtStart, const QSet<QUuid>& deletionsAtStart);
    // Whether the history holds an item the backup takes, or a deletion, that the last
    // successful round did not confirm on Drive.
    enum class Pending { nothing, copies, deletions };
    Pending pendingIn(const ClipboardModel& model) const;
    // Replaces the round's claim, while it is still the status, when something waits;
    // whether it did.
    bool judgeClaim(ClipboardModel& model);
    void forgetConfirmed();

    const ClipboardDriveEnvironment& environment_;
    ClipboardDriveActivity& activity_;
    ClipboardDriveConnection& connection_;
    ClipboardDriveBackupFiles& files_;
    ClipboardDriveBackupBrowser& browser_;
    QTimer* scheduledSync_ = nullptr;
    QPointer<ClipboardModel> scheduledModel_;
    qint64 leftOut_ = 0; // records the round's merges and folds had no room for
    // Items and deletions the last successful round confirmed on Drive, and the status it
    // set (its claim) until another status replaces it.
    QSet<QUuid> confirmedItems_;
    QSet<QUuid> confirmedDeletions_;
    std::optional<QString> claim_;
};

} // namespace kelmar
