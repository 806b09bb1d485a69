#pragma once

#include "history/clipboard_cloud_merge_error.h"
#include "history/clipboard_record.h"
#include "history/clipboard_secure_storage.h"
#include "history/cloud_clipboard_record.h"

#include <QByteArray>
#include <QFuture>

#include <qcoro/qcorotask.h>

#include <stop_token>
#include <vector>

namespace kelmar {

class ClipboardModel;

// The Drive backup's access to the history: backup records of items with their opened
// payloads, merging a backup archive into the history and restoring chosen records.
// (Which items go to Drive is the backup's own rule, drive/clipboard_drive_upload_policy.h,
// applied to the store's items().) The store owns one, reached through
// ClipboardModel::backup(); merges and restores through it take turns.
class ClipboardHistoryBackup final {
public:
    // The most items a restore of chosen backup records may leave in the history.
    static constexpr int restoredHistoryLimit = 5000;

    explicit ClipboardHistoryBackup(ClipboardModel& model);
    ~ClipboardHistoryBackup();
    ClipboardHistoryBackup(const ClipboardHistoryBackup&) = delete;
    ClipboardHistoryBackup& operator=(const ClipboardHistoryBackup&) = delete;

    // One backup record per given item, in order, carrying its opened payload. The
    // payloads are opened off the GUI thread; the first that cannot be opened fails
    // the whole call.
    QCoro::Task<Expected<std::vector<CloudClipboardRecord>, ClipboardSecureStorageError>>
    makeCloudRecords(std::vector<ClipboardRecord> records);
    // Merges an encoded backup archive: its deleted identifiers become tombstones,
    // tombstoned records never come back, pins are kept from either side, new records
    // are added with their payloads sealed into new files (but those the 30-day expiry
    // would remove at once, ClipboardExpiry), tombstoned local items go
    // with their files; then sort, trim and save. Refuses, changing nothing, a document
    // that cannot be read or that has a version other than 1, more than 10,000 records
    // or an identifier twice. Merges and restores run one after another. A merge whose
    // `stop` is requested before the history changes ends with nothing changed.
    QCoro::Task<Expected<void, ClipboardCloudMergeError>> mergeCloudBackup(QByteArray archive, std::stop_token stop = {});
    // Brings chosen backup records back: their identifiers stop being tombstones, the
    // item limit is raised to make room, the records are merged and the status reports
    // how many were restored. Refuses, changing nothing, an identifier twice or a
    // history that would grow beyond 5,000 items.
    QCoro::Task<Expected<void, ClipboardCloudMergeError>>
    restoreCloudRecords(std::vector<CloudClipboardRecord> records, std::stop_token stop = {});

private:
    // The steps of a merge, which build the merged history by the store's own rules and
    // save it before it is shown (clipboard_history_backup.cpp).
    class Merge;

    ClipboardModel& model_;
    // Finishes when the merge or restore under way has ended.
    QFuture<void> mergeTurn_;
};

} // namespace kelmar
