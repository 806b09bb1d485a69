#pragma once

#include "drive/clipboard_drive_backup.h"
#include "drive/clipboard_drive_delta_files.h"
#include "drive/clipboard_drive_environment.h"
#include "drive/clipboard_drive_record_limits.h"
#include "drive/sync_error.h"
#include "history/clipboard_sync_scheduler.h"
#include "platform/expected.h"

#include <QHash>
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
    // The main archive a round works with, and whether it came from a listing: one the
    // round wrote itself may not be listed yet, so what it holds is not tidied until a
    // later round lists it.
    struct SettledMain final {
        ClipboardDriveBackup file;
        bool listed = true;
    };
    // The round and its paths (clipboard_drive_sync_round.cpp); each gives the round's
    // final status text or the failure's description.
    QCoro::Task<Expected<QString, QString>> runSyncRound(QPointer<ClipboardModel> model, std::stop_token stop);
    // `revision`: the main archive's, when the round asked already.
    QCoro::Task<Expected<QString, QString>> runFullPath(QPointer<ClipboardModel> model,
                                                        std::optional<ClipboardDriveBackup> main,
                                                        std::optional<DriveFileRevision> revision, std::stop_token stop);
    QCoro::Task<Expected<QString, QString>> runDeltaPath(QPointer<ClipboardModel> model, SettledMain main,
                                                         std::stop_token stop);
    QCoro::Task<Expected<QString, QString>> runRestorePath(QPointer<ClipboardModel> model, SettledMain main,
                                                           QSet<QUuid> deletions, std::stop_token stop);
    // Folds the item delta files into a new main archive (clipboard_drive_sync_fold.cpp),
    // and trashes the item files whose records a listed main archive holds. Item files
    // that could not be loaded are left out and stay on Drive.
    struct FoldOutcome final {
        qint64 leftOut = 0; // the oldest records the main archive had no room for
        ClipboardDriveDeltaFiles::UnloadedFiles unloaded;
    };
    QCoro::Task<Expected<FoldOutcome, SyncError>> foldDeltaFiles(SettledMain main, std::stop_token stop);
    // Past the threshold of readable item files, folds them (adding to leftOut_ what the
    // fold had no room for); every round that lists the backup does, whichever its path.
    // The item files it could not load; none when it did not fold.
    QCoro::Task<Expected<std::optional<ClipboardDriveDeltaFiles::UnloadedFiles>, SyncError>>
    foldPastThreshold(SettledMain main, std::stop_token stop);
    // Merges into the history the backed-up records it lacks (clipboard_drive_sync_pull.cpp):
    // those of the round's main archive (none when there is none this version reads) and
    // of the item files that no tombstone names, as far as the history keeps them. The
    // item files it could not load.
    QCoro::Task<Expected<ClipboardDriveDeltaFiles::UnloadedFiles, QString>>
    pullMissingRecords(QPointer<ClipboardModel> model, std::optional<ClipboardDriveBackup> main, QSet<QUuid> deletions,
                       std::stop_token stop);
    // Deletes from the history the items a tombstone read during the round names (one a
    // listing showed only after the history took its records); which it deleted.
    QCoro::Task<Expected<QSet<QUuid>, QString>> deleteItemsOfTombstonesRead(QPointer<ClipboardModel> model,
                                                                           std::stop_token stop);
    // Several live main archives this version reads (clipboard_drive_sync_mains.cpp):
    // keeps the one that holds all the others and trashes those, or writes a new one that
    // holds them all (adding to leftOut_ the oldest records it had no room for). None when
    // none can be read.
    QCoro::Task<Expected<std::optional<SettledMain>, SyncError>> mergeMainArchives(QList<ClipboardDriveBackup> mains,
                                                                                   std::stop_token stop);
    // Creates a new main archive beside the ones on Drive and keeps its copies; its entry
    // as Drive's answer names it.
    QCoro::Task<Expected<ClipboardDriveBackup, SyncError>> writeNewMainArchive(DriveFileClient& client,
                                                                              CloudClipboardArchive archive,
                                                                              std::stop_token stop);
    // Merges an archive into the history, then lists the archives again.
    QCoro::Task<Expected<void, QString>> mergeAndListBackups(QPointer<ClipboardModel> model, QByteArray json,
                                                           std::stop_token stop);

    // The round's status with the records its merges and folds left out, if any: the
    // oldest ones the main archive had no room for.
    QString withOlderLeftOut(const QString& status) const;

    // What the last successful round showed Drive to hold (clipboard_drive_sync_claim.cpp):
    // the records and tombstones of the files in `liveFiles` (their ids). A status that
    // says the backup is synced or up to date stays only while no item the backup takes,
    // and no deletion, is missing there; then it says what waits, and for what.
    void confirmRound(const QSet<QString>& liveFiles);
    // The ids of the files the round's claim may rest on: those its last listings show,
    // and those it wrote or read that they do not show (not yet, or not any more) which
    // Drive, asked by id, has live. The listings vouch for their files only beside a live
    // main archive and while every main archive they show is live: one trashed means they
    // lag behind a deletion of the backup (which trashes the main archives first) or a
    // merge, and only what Drive says of a file by id then counts.
    QCoro::Task<QSet<QString>> liveFilesOfTheClaim(std::stop_token stop);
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
    // The listed main archives this round read before writing a new one (a fold, a merge,
    // a full round): the round confirms what each holds while a listing shows it, also
    // when the new archive is not listed yet.
    struct ReadMainArchive final {
        ClipboardDriveBackup file;
        QSet<QUuid> records;
        QSet<QUuid> deletions;

        static ReadMainArchive of(const ClipboardDriveBackup& file, const CloudClipboardArchive& archive);
    };
    QList<ReadMainArchive> readMainArchives_;
    // The item files this round wrote, with the record each holds.
    struct WrittenItemFile final {
        ClipboardDriveBackup file;
        QUuid record;
    };
    QList<WrittenItemFile> writtenItemFiles_;
    // The main archives this round's merge trashed (the one kept holds them): a listing
    // that still shows them lags only behind this round.
    QSet<QString> trashedMainArchives_;
    // The listed main archives the round found in the trash (a file that went there is
    // not asked about again).
    QSet<QString> mainArchivesFoundTrashed_;
};

} // namespace kelmar
