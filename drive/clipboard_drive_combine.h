#pragma once

#include "history/cloud_clipboard_archive.h"


namespace kelmar {

// The main archive a full sync round writes, and how many identical items it kept.
struct CombinedDriveArchive final {
    CloudClipboardArchive archive;
    int duplicateCount = 0;
};

// Joins the Drive archive (first) with the local one (second): tombstones of both
// remove records; a local record replaces the Drive record with its id in place; every
// other local record is added. A record is backed up only under its own id (see
// ClipboardDriveUploadPolicy::deltaUploads), so identical content under another id is
// never dropped; with separate copies kept (`countKeptCopies`) the added records whose
// content the archive holds already are counted. The result is ordered newest first.
// Pure and safe on any thread (fingerprints of large payloads are computed here, off the
// GUI thread).
CombinedDriveArchive combineDriveArchives(const CloudClipboardArchive& drive, const CloudClipboardArchive& local,
                                          bool countKeptCopies);

} // namespace kelmar
