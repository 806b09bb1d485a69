#pragma once

#include "history/clipboard_record.h"
#include "history/cloud_clipboard_archive.h"

#include <QSet>
#include <QUuid>

#include <cstddef>
#include <vector>

namespace kelmar {

// Records cut to what a reader or the history accepts: the newest ones, newest first,
// and how many older ones were left out.
struct LimitedCloudRecords final {
    std::vector<CloudClipboardRecord> records;
    qint64 leftOut = 0;
};

// The newest `limit` records.
LimitedCloudRecords newestCloudRecords(std::vector<CloudClipboardRecord> records, std::size_t limit);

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
// (10,000) are kept. Pure and safe on any thread.
struct FoldedDriveArchive final {
    CloudClipboardArchive archive;
    qint64 leftOut = 0;
    // Whether it differs from `main` at all: a fold that adds nothing rewrites nothing.
    bool changed = false;
};
FoldedDriveArchive foldDeltaRecords(const CloudClipboardArchive& main, const std::vector<CloudClipboardRecord>& deltaRecords,
                                    const QSet<QUuid>& deletions);

} // namespace kelmar
