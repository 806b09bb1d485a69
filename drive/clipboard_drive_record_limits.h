#pragma once

#include "history/clipboard_capture.h"
#include "history/clipboard_record.h"
#include "history/clipboard_selection_fetcher.h"
#include "history/cloud_clipboard_archive.h"
#include "platform/image_decode_limit.h"

#include <QSet>
#include <QUuid>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

namespace kelmar {

// How large a backup file on Drive may be, for every kind of file (the main archive,
// a dated backup, an item file, the deletions file), in one place: a reader checks the
// listed size before it downloads and stops reading past it, and every writer of an
// archive stays within it, so what one computer writes every other one reads.
//
// The bound comes from the largest record the history can hold: the most a picture
// takes, kept as offered (up to the capture's image cap) or turned into a PNG of at most
// the decoding limit's pixels at four bytes each (deflate adds a few bytes a block, the
// filters one a row), or a text at the capture's limit, in Base64, with room for the
// record's other fields and the document around it. Ten thousand records at that size
// would bound nothing: an archive holds the newest records that fit, and one record of
// any size the history keeps always fits.
namespace DriveBackupFileSize {

// The most content one history item keeps.
inline constexpr qint64 largestPayloadBytes =
    std::max({qint64(ClipboardSelectionFetcher::imageCap), ImageDecodeLimit::maximumPixels * 4 + ImageDecodeLimit::maximumPixels / 1024,
              qint64(ClipboardCapture::maximumTextLength) * 3});
// Room for a record's fields besides its payload, and for the document around it.
inline constexpr qint64 fieldsAllowance = 1024 * 1024;
// The largest backup file this version reads, and the most an archive it writes takes.
inline constexpr qint64 largestFileBytes = (largestPayloadBytes + 2) / 3 * 4 + fieldsAllowance;

// Whether a file's listed size is within the bound (an absent or unreadable size is
// checked while reading instead).
bool admitsListedSize(const std::optional<QString>& listedSize);
// At least the bytes a record takes in an archive's JSON (never fewer), without encoding it.
qint64 encodedRecordBytesAtMost(const CloudClipboardRecord& record);
// At least the bytes an archive with no records and these tombstones takes.
qint64 encodedEnvelopeBytesAtMost(qsizetype tombstones);

} // namespace DriveBackupFileSize

// Records cut to what a reader or the history accepts: the newest ones, newest first,
// and how many older ones were left out.
struct LimitedCloudRecords final {
    std::vector<CloudClipboardRecord> records;
    qint64 leftOut = 0;
};

// The newest `limit` records.
LimitedCloudRecords newestCloudRecords(std::vector<CloudClipboardRecord> records, std::size_t limit);
// The newest records an archive with `tombstones` holds for every reader: at most
// 10,000, and within the largest backup file.
LimitedCloudRecords newestRecordsEveryReaderTakes(std::vector<CloudClipboardRecord> records, qsizetype tombstones);
// The same within `maximumBytes`: the newest records while they fit, less any record
// that could never fit (it does not hold the older ones back).
LimitedCloudRecords newestRecordsWithin(std::vector<CloudClipboardRecord> records, qsizetype tombstones, qint64 maximumBytes);

// The chosen records a history of `historyIDs` can take when it may hold at most
// `ceiling` items: records it already holds always fit (they add no item); new ones
// fit, newest first, while there is room.
LimitedCloudRecords cloudRecordsThatFit(std::vector<CloudClipboardRecord> records, const QSet<QUuid>& historyIDs,
                                        std::size_t ceiling);

// The records a history of `items` keeps when they are merged into it, with at most
// `limit` unpinned items: pinned ones always, unpinned ones only among the newest
// `limit` unpinned items it would hold (an older one would be trimmed away at once, and
// brought again by the next round).
std::vector<CloudClipboardRecord> recordsTheHistoryKeeps(std::vector<CloudClipboardRecord> records,
                                                          const std::vector<ClipboardRecord>& items, int limit);

// The main archive with the delta records folded in: a delta record replaces the
// archive's record with its id; records named by the tombstones (the archive's and
// `deletions`) leave, the tombstones stay; the newest records every reader accepts
// (newestRecordsEveryReaderTakes) are kept. Pure and safe on any thread.
struct FoldedDriveArchive final {
    CloudClipboardArchive archive;
    qint64 leftOut = 0;
    // Whether it differs from `main` at all: a fold that adds nothing rewrites nothing.
    bool changed = false;
};
FoldedDriveArchive foldDeltaRecords(const CloudClipboardArchive& main, const std::vector<CloudClipboardRecord>& deltaRecords,
                                    const QSet<QUuid>& deletions);

} // namespace kelmar
