#pragma once

#include "drive/clipboard_drive_backup.h"
#include "drive/sync_error.h"
#include "platform/expected.h"

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kelmar {

class DriveFileClient;

// How often a rewrite of a shared file starts over, from what Drive holds then, when
// another computer wrote it in between, before the operation gives up.
inline constexpr int maximumSharedFileRewrites = 3;

// The outcome of rewriting a file that other computers write too.
struct SharedFileRewrite final {
    enum class Outcome {
        written,               // the content is on Drive, and still the file's revision after the write
        changedBeforeWrite,    // another write came after the revision was read: nothing was written
        overwrittenAfterWrite, // written, but another write replaced it at once
    };
    Outcome outcome = Outcome::written;
    std::optional<DriveFileRevision> written; // the revision this write made, when it wrote
};

// Rewrites a shared file only while it is still the revision `read`. Drive v3 has no
// conditional update, so the revision is read again just before the upload and once
// more after it: a caller that acts on what it wrote (trashing the delta files it
// folded) acts only when no other computer's write came in between. A write that
// overlaps another computer's upload almost exactly can still go unnoticed; what
// callers do after `written` must therefore never be the only copy of anything.
QCoro::Task<Expected<SharedFileRewrite, SyncError>> rewriteIfUnchanged(DriveFileClient& client, DriveFileRevision read,
                                                                      QByteArray content);

} // namespace kelmar
