#pragma once

#include "history/clipboard_cloud_archive_error.h"
#include "history/clipboard_secure_storage.h"
#include "history/cloud_clipboard_record.h"

#include <QString>

#include <variant>

namespace kelmar {

// The caller stopped wanting the merge before it changed anything (the backup's account
// was disconnected).
struct ClipboardCloudMergeStopped final {
    QString description() const;
};

// Why the history did not take a backup archive or a restore: the document could not
// be read, the history refused it, a history file could not be written, or the caller
// stopped it. In every case the history, the tombstones, the item limit and the
// payload files are as they were before the call.
struct ClipboardCloudMergeError final {
    std::variant<CloudClipboardArchiveDecodingError, ClipboardCloudArchiveError, ClipboardSecureStorageError,
                 ClipboardCloudMergeStopped>
        reason;

    // The description of the underlying error.
    QString description() const;

    // The archive was refused (wrong version, too many records, an identifier twice,
    // or a restore that would grow the history beyond its limit).
    bool isUnsupportedArchive() const { return std::holds_alternative<ClipboardCloudArchiveError>(reason); }
    const CloudClipboardArchiveDecodingError* decodingError() const
    {
        return std::get_if<CloudClipboardArchiveDecodingError>(&reason);
    }
    const ClipboardSecureStorageError* storageError() const
    {
        return std::get_if<ClipboardSecureStorageError>(&reason);
    }
    bool wasStopped() const { return std::holds_alternative<ClipboardCloudMergeStopped>(reason); }
};

} // namespace kelmar
