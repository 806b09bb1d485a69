#pragma once

#include "drive/sync_error.h"
#include "platform/expected.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelmar {

// One Drive file as the backup engine sees it, with the texts Drive gave.
struct ClipboardDriveBackup final {
    QString id;
    QString name;
    std::optional<QString> modifiedTime; // RFC 3339, kept as text
    std::optional<QString> size;         // decimal byte count

    bool operator==(const ClipboardDriveBackup&) const = default;
};

// A Drive file with the counters Drive changes at every write: its "version" (every
// change) and "headRevisionId" (every new content). Drive v3 has no conditional
// update, so a computer that rewrites a file others write too reads these just before
// its upload and again after it, to learn whether another write came in between.
struct DriveFileRevision final {
    ClipboardDriveBackup file;
    QString version;
    std::optional<QString> headRevisionId;
    // In the trash: a listing that lags behind may still show it, but it is no longer part
    // of the backup.
    bool trashed = false;
    // Put in the trash with its whole backup (not as a file a newer one holds).
    bool trashedWithBackup = false;
    // The files a deletion from a dated backup read to write this one.
    QStringList sources;

    // The same file, unchanged since the other was read.
    bool isSameRevision(const DriveFileRevision& other) const
    {
        return file.id == other.file.id && version == other.version && headRevisionId == other.headRevisionId;
    }

    // The fields a request asks Drive for to fill one.
    static const QString& requestedFields();
    // Reads Drive's file resource; "id", "name" and "version" are required.
    static Expected<DriveFileRevision, SyncError> decode(const QByteArray& json);
};

// One page of a Drive listing.
struct DriveFileList final {
    QList<ClipboardDriveBackup> files;
    std::optional<QString> nextPageToken;

    // Reads Drive's answer; "files" is required, other members are ignored.
    static Expected<DriveFileList, SyncError> decode(const QByteArray& json);
};

// Whether a Drive file id may go into a request path: letters, digits, "-" and "_".
bool isDriveFileID(const QString& id);

} // namespace kelmar
