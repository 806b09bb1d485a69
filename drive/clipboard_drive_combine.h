#pragma once

#include "history/cloud_clipboard_archive.h"

#include <QHash>
#include <QSet>
#include <QUuid>

namespace kelmar {

// The main archive a full sync round writes, how many identical items it met, and the
// record that covers each local record it dropped as identical.
struct CombinedDriveArchive final {
    CloudClipboardArchive archive;
    int duplicateCount = 0;
    QHash<QUuid, QUuid> covers;
};

// Joins the Drive archive (first) with the local one (second): tombstones of both
// remove records; a local record replaces the Drive record with its id in place;
// a local record whose content a record of this computer's own items (`own`) holds
// already counts as identical (ClipboardDriveUploadPolicy::OwnContent) and is dropped
// when skipDuplicates is set; the result is ordered newest first. Pure and safe on
// any thread (fingerprints of large payloads are computed here, off the GUI thread).
CombinedDriveArchive combineDriveArchives(const CloudClipboardArchive& drive, const CloudClipboardArchive& local,
                                          bool skipDuplicates, const QSet<QUuid>& own);

} // namespace kelmar
