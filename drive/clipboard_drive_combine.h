#pragma once

#include "history/cloud_clipboard_archive.h"

namespace kelmar {

// The main archive a full sync round writes, and how many identical items it met.
struct CombinedDriveArchive final {
    CloudClipboardArchive archive;
    int duplicateCount = 0;
};

// Joins the Drive archive (first) with the local one (second): tombstones of both
// remove records; a local record replaces the Drive record with its id in place;
// a local record whose content is already there counts as identical and is dropped
// when skipDuplicates is set; the result is ordered newest first. Pure and safe on
// any thread (fingerprints of large payloads are computed here, off the GUI thread).
CombinedDriveArchive combineDriveArchives(const CloudClipboardArchive& drive, const CloudClipboardArchive& local,
                                          bool skipDuplicates);

} // namespace kelmar
