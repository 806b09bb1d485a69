#pragma once

#include "drive/clipboard_drive_backup.h"
#include "drive/sync_error.h"
#include "history/cloud_clipboard_archive.h"
#include "platform/expected.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace kelmar {

class DriveFileClient;

// The engine's view of the small files next to the main archive: one delta file per
// backed-up item and the deletions file. Several deletions files with the exact name are
// read as the union of their identifiers. None is ever written over: new tombstones go
// into a new deletions file that holds all of them, and a later round trashes the files
// another one holds, so no deletion is lost to a slower write.
//
// It also keeps which backup files, of every kind, this version found it cannot read
// (damaged, cut, a later format, larger than any backup file is): such a file stays on
// Drive as it is, is named once, and is skipped until its content changes; the rest of
// the backup is read and written without it.
class ClipboardDriveDeltaFiles final {
public:
    const QList<ClipboardDriveBackup>& deltaFiles() const { return deltaFiles_; }
    const QHash<QUuid, CloudClipboardRecord>& cachedDeltaRecords() const { return cachedDeltaRecords_; }
    const QSet<QUuid>& cachedDeltaDeletedIDs() const { return cachedDeltaDeletedIDs_; }
    // Whether the deletions file was read or written since the account was connected.
    bool knowsDeletedIDs() const { return knowsDeletedIDs_; }
    qint64 deltaStorageBytes() const { return deltaStorageBytes_; }

    void rememberRecord(const CloudClipboardRecord& record) { cachedDeltaRecords_.insert(record.id, record); }
    void forgetRecord(const QUuid& id) { cachedDeltaRecords_.remove(id); }
    // Forgets everything (a new account, or disconnecting).
    void clear() { *this = ClipboardDriveDeltaFiles(); }

    // Lists the delta family again; a failure leaves the last listing in place.
    QCoro::Task<Expected<void, SyncError>> refresh(DriveFileClient& client);
    // The tombstones of every deletions file in the last listing (none without one).
    QCoro::Task<Expected<QSet<QUuid>, SyncError>> loadDeletedIDs(DriveFileClient& client);
    // Adds the given tombstones to the deletions files, keeping the ones they hold: a new
    // deletions file holds them all (none when they hold the given ones already).
    QCoro::Task<Expected<void, SyncError>> saveDeletedIDs(DriveFileClient& client, QSet<QUuid> ids);
    // Trashes the listed deletions files that another listed one holds, as read by the
    // last loadDeletedIDs (each only while still that revision).
    QCoro::Task<Expected<void, SyncError>> trashHeldDeletionsFiles(DriveFileClient& client);
    // The item files a load left out: those whose download failed (the next load tries
    // them again) and those found now to be unreadable by this version (damaged, or
    // written by a newer one): those stay on Drive, and later loads skip them until
    // their content changes.
    struct UnloadedFiles final {
        QList<ClipboardDriveBackup> failed;
        QList<ClipboardDriveBackup> unreadable;

        bool isEmpty() const { return failed.isEmpty() && unreadable.isEmpty(); }
        qint64 count() const { return static_cast<qint64>(failed.size() + unreadable.size()); }
        // Adds the other's files; a file already here (by id) is not added again.
        void add(const UnloadedFiles& other)
        {
            const auto join = [this](QList<ClipboardDriveBackup>& into, const QList<ClipboardDriveBackup>& from) {
                for (const ClipboardDriveBackup& file : from)
                    if (!holds(file.id))
                        into.append(file);
            };
            join(failed, other.failed);
            join(unreadable, other.unreadable);
        }
        bool holds(const QString& fileID) const
        {
            const auto same = [&fileID](const ClipboardDriveBackup& file) { return file.id == fileID; };
            return std::any_of(failed.begin(), failed.end(), same) || std::any_of(unreadable.begin(), unreadable.end(), same);
        }
        // The files' names for a status line: the first three, then an ellipsis.
        QString names() const;
    };
    // Reads the deletions file, then downloads the item files whose records are not known
    // yet (only those of `wanted` records, when given). A file that cannot be loaded never
    // stops the others; only the listing and the deletions file can fail the whole load.
    QCoro::Task<Expected<UnloadedFiles, SyncError>> loadMissingRecords(DriveFileClient& client,
                                                                       std::function<bool(const QUuid&)> wanted = {});
    // The same without reading the deletions file again.
    QCoro::Task<Expected<UnloadedFiles, SyncError>> loadMissingItemRecords(DriveFileClient& client,
                                                                           std::function<bool(const QUuid&)> wanted = {});
    // The listed deletions files this version found it cannot read. Their tombstones are
    // unknown: while one stands, no backed-up record may come into a history (a restore,
    // a pull), as any of them may be one it deletes. Nothing is lost by waiting: the
    // records stay on Drive, and come once every deletions file listed can be read.
    QList<ClipboardDriveBackup> unreadableDeletionsFiles() const;
    // Whether this revision of a backup file (an item file, the deletions file, a main
    // archive) was found unreadable by this version.
    bool isUnreadable(const ClipboardDriveBackup& file) const;
    // Records (and logs, with the reason) that this revision of a file cannot be read; it
    // is named by the next status that takes the files found so (takeFoundUnreadable),
    // and by no later one.
    void markUnreadable(const ClipboardDriveBackup& file, const QString& reason);
    // The files found unreadable since the last call, each once.
    QList<ClipboardDriveBackup> takeFoundUnreadable() { return std::exchange(foundUnreadable_, {}); }
    // Whether a download's failure says the file is not one this version reads (as
    // opposed to a file out of reach, which a later try may bring).
    static bool isUnreadableFileError(const SyncError& error);

    // The base archive's records joined with the known delta records (a delta record
    // replaces a base record with its id), without deleted ones, newest first.
    std::vector<CloudClipboardRecord> mergedPreviewRecords(const std::optional<CloudClipboardArchive>& base) const;
    // The same join over copies of the known delta records and tombstones; pure, so a
    // large backup can be joined on a worker thread.
    static std::vector<CloudClipboardRecord> mergedRecords(const std::optional<CloudClipboardArchive>& base,
                                                           const QHash<QUuid, CloudClipboardRecord>& deltaRecords,
                                                           const QSet<QUuid>& deltaDeletedIDs);

    // The record id an item file's name carries.
    static std::optional<QUuid> deltaRecordID(const ClipboardDriveBackup& file);
    // Whether two entries describe the same revision of one Drive file (name ignored).
    static bool matches(const ClipboardDriveBackup& a, const ClipboardDriveBackup& b);
    // A backup file's content (nothing when its id cannot form an address): refused
    // unread when its listed size is past the largest backup file, and never read past
    // it (backupTooLarge, a file this version cannot read).
    static QCoro::Task<Expected<std::optional<QByteArray>, SyncError>> downloadFile(DriveFileClient& client,
                                                                                   ClipboardDriveBackup file);
    // Reads and checks an archive on a worker thread; invalidBackup when it is not one
    // every reader accepts.
    static QCoro::Task<Expected<CloudClipboardArchive, SyncError>> decodeArchiveOffGuiThread(QByteArray bytes);
    // Encodes an archive on a worker thread.
    static QCoro::Task<QByteArray> encodeArchiveOffGuiThread(CloudClipboardArchive archive);

private:
    QList<ClipboardDriveBackup> deletionsFiles() const;

    QList<ClipboardDriveBackup> deltaFiles_;
    QHash<QUuid, CloudClipboardRecord> cachedDeltaRecords_;
    QHash<QString, ClipboardDriveBackup> unreadableFiles_; // by file id, the revision found unreadable
    QList<ClipboardDriveBackup> foundUnreadable_;         // found since a status last named them
    QSet<QString> damagedDeletionsFiles_;                 // ids of deletions files that came damaged
    QSet<QUuid> cachedDeltaDeletedIDs_;
    // The deletions files read last, each with the tombstones its revision holds.
    struct ReadDeletionsFile final {
        ClipboardDriveBackup file;
        QSet<QUuid> deletedIDs;
    };
    QList<ReadDeletionsFile> readDeletionsFiles_;
    bool knowsDeletedIDs_ = false;
    qint64 deltaStorageBytes_ = 0;
};

} // namespace kelmar
