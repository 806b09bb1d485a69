#pragma once

#include "drive/sync_error.h"
#include "platform/expected.h"

#include <QByteArray>
#include <QList>
#include <QString>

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
