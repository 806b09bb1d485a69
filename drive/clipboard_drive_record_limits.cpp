/*
 * Bounds how many bytes archive records take as JSON, and cuts record lists to what a Drive backup
 * file or the local history accepts. The byte bounds feed newestRecordsWithin, which drops records
 * that could never fit, keeps the newest up to the archive's record count, and then keeps the
 * newest run whose bounds stay within the file size. recordsTheHistoryKeeps and
 * cloudRecordsThatFit trim by what the history holds. foldDeltaRecords merges delta records into a
 * main archive, applies tombstones, trims through the same path and reports whether the result
 * differs.
 */
#include "drive/clipboard_drive_record_limits.h"

#include <QHash>

#include <algorithm>

namespace kelmar {

namespace DriveBackupFileSize {

bool admitsListedSize(const std::optional<QString>& listedSize)
{
    if (!listedSize)
        return true;
    bool ok = false;
    const qint64 size = listedSize->toLongLong(&ok);
    // A size that does not parse is admitted as well; only a parsed size above the bound is
    // refused.
    return !ok || size <= largestFileBytes;
}

qint64 encodedRecordBytesAtMost(const CloudClipboardRecord& record)
{
    // The keys, an id, a kind, a time and a flag take under 200 bytes; an escaped UTF-16
    // unit takes at most six ("\u001f"); the payload goes in Base64.
    constexpr qint64 fixedBytes = 256;
    const qint64 texts = qint64(record.preview.size()) + (record.sourceApp ? qint64(record.sourceApp->size()) : 0);
    const qint64 payload = record.payload ? (qint64(record.payload->size()) + 2) / 3 * 4 : 0;
    // Base64 takes four characters per started group of three bytes. For example, a 100-unit
    // preview, no source app and a 30-byte payload give 256 + 600 + 40 = 896 bytes.
    return fixedBytes + 6 * texts + payload + 2 * qint64(record.foreignFields.size());
}

qint64 encodedEnvelopeBytesAtMost(qsizetype tombstones)
{
    // {"version":1,"records":[],"deletedIDs":[]} and a quoted id with its comma each.
    return 64 + 39 * qint64(tombstones);
}

} // namespace DriveBackupFileSize

LimitedCloudRecords newestRecordsEveryReaderTakes(std::vector<CloudClipboardRecord> records, qsizetype tombstones)
{
    return newestRecordsWithin(std::move(records), tombstones, DriveBackupFileSize::largestFileBytes);
}

LimitedCloudRecords newestRecordsWithin(std::vector<CloudClipboardRecord> records, qsizetype tombstones, qint64 maximumBytes)
{
    const qint64 envelope = DriveBackupFileSize::encodedEnvelopeBytesAtMost(tombstones);
    // A record no archive has room for (none the history makes) never holds the others back.
    const std::size_t given = records.size();
    // Removed before counting, so a record that can never fit takes no count slot and cannot stop
    // the size loop below ahead of older, smaller records.
    std::erase_if(records, [envelope, maximumBytes](const CloudClipboardRecord& record) {
        return envelope + DriveBackupFileSize::encodedRecordBytesAtMost(record) > maximumBytes;
    });
    LimitedCloudRecords newest =
        newestCloudRecords(std::move(records), static_cast<std::size_t>(CloudClipboardArchive::maximumRecordCount));
    // Overwrites the count newestCloudRecords set so that the erased oversized records are counted
    // too.
    newest.leftOut = static_cast<qint64>(given - newest.records.size());
    qint64 bytes = envelope;
    std::size_t fitting = 0;
    // Keeps only the newest unbroken run. For example, with envelope 64, a 1000-byte bound and
    // records of 500, 400 and 100 bytes, the sums are 564 and 964, then 1064 overflows, so two are
    // kept and one more is left out.
    for (const CloudClipboardRecord& record : newest.records) {
        bytes += DriveBackupFileSize::encodedRecordBytesAtMost(record);
        if (bytes > maximumBytes)
            break;
        ++fitting;
    }
    newest.leftOut += static_cast<qint64>(newest.records.size() - fitting);
    newest.records.resize(fitting);
    return newest;
}

LimitedCloudRecords newestCloudRecords(std::vector<CloudClipboardRecord> records, std::size_t limit)
{
    // A limit of zero leaves nothing and counts every record as left out.
    sortCloudRecordsNewestFirst(records);
    LimitedCloudRecords result;
    if (records.size() > limit) {
        result.leftOut = static_cast<qint64>(records.size() - limit);
        records.resize(limit);
    }
    result.records = std::move(records);
    return result;
}

std::vector<CloudClipboardRecord> recordsTheHistoryKeeps(std::vector<CloudClipboardRecord> records,
                                                          const std::vector<ClipboardRecord>& items, int limit)
{
    std::vector<Timestamp> unpinned;
    for (const ClipboardRecord& item : items)
        if (!item.isPinned)
            unpinned.push_back(item.createdAt);
    for (const CloudClipboardRecord& record : records)
        if (!record.isPinned)
            unpinned.push_back(record.createdAt);
    // A negative limit counts as zero.
    const std::size_t room = static_cast<std::size_t>(std::max(limit, 0));
    if (unpinned.size() <= room)
        return records;
    if (room == 0) {
        std::erase_if(records, [](const CloudClipboardRecord& record) { return !record.isPinned; });
        return records;
    }
    // The oldest time the history keeps among its unpinned items.
    const auto oldestKept = unpinned.begin() + static_cast<std::ptrdiff_t>(room - 1);
    std::nth_element(unpinned.begin(), oldestKept, unpinned.end(), [](const Timestamp& a, const Timestamp& b) { return b < a; });
    const Timestamp cutoff = *oldestKept;
    std::erase_if(records, [&cutoff](const CloudClipboardRecord& record) { return !record.isPinned && record.createdAt < cutoff; });
    return records;
}

LimitedCloudRecords cloudRecordsThatFit(std::vector<CloudClipboardRecord> records, const QSet<QUuid>& historyIDs,
                                        std::size_t ceiling)
{
    sortCloudRecordsNewestFirst(records);
    // Room for new items only. For example, a ceiling of 100 and 98 held ids admit two new
    // records; at or past the ceiling none.
    std::size_t room = ceiling > static_cast<std::size_t>(historyIDs.size()) ? ceiling - historyIDs.size() : 0;
    LimitedCloudRecords result;
    result.records.reserve(records.size());
    for (CloudClipboardRecord& record : records) {
        if (historyIDs.contains(record.id)) {
            result.records.push_back(std::move(record));
        } else if (room > 0) {
            --room;
            result.records.push_back(std::move(record));
        } else {
            ++result.leftOut;
        }
    }
    return result;
}

FoldedDriveArchive foldDeltaRecords(const CloudClipboardArchive& main, const std::vector<CloudClipboardRecord>& deltaRecords,
                                    const QSet<QUuid>& deletions)
{
    QSet<QUuid> tombstones = main.deletedIDs;
    tombstones.unite(deletions);
    // The archive's order is kept for records no delta file replaces.
    QHash<QUuid, std::size_t> position;
    std::vector<CloudClipboardRecord> records;
    records.reserve(main.records.size() + deltaRecords.size());
    for (const CloudClipboardRecord& record : main.records) {
        // Duplicate ids in the main archive keep their first occurrence.
        if (tombstones.contains(record.id) || position.contains(record.id))
            continue;
        position.insert(record.id, records.size());
        records.push_back(record);
    }
    for (const CloudClipboardRecord& record : deltaRecords) {
        if (tombstones.contains(record.id))
            continue;
        // A delta record takes the place of the main archive's record with its id. A later delta
        // with the same id replaces an earlier one.
        if (const auto found = position.constFind(record.id); found != position.cend()) {
            records[*found] = record;
            continue;
        }
        position.insert(record.id, records.size());
        records.push_back(record);
    }
    // Trims with the merged tombstone count, since the tombstones stay in the written archive.
    LimitedCloudRecords newest = newestRecordsEveryReaderTakes(std::move(records), tombstones.size());
    FoldedDriveArchive folded;
    folded.archive.records = std::move(newest.records);
    folded.archive.deletedIDs = std::move(tombstones);
    folded.leftOut = newest.leftOut;
    // A cheap check on tombstones and record count first; when both match, each kept record is
    // compared with the main record of the same id.
    folded.changed = folded.archive.deletedIDs != main.deletedIDs || folded.archive.records.size() != main.records.size();
    if (!folded.changed) {
        QHash<QUuid, const CloudClipboardRecord*> before;
        before.reserve(static_cast<qsizetype>(main.records.size()));
        for (const CloudClipboardRecord& record : main.records)
            before.insert(record.id, &record);
        for (const CloudClipboardRecord& record : folded.archive.records) {
            const auto found = before.constFind(record.id);
            if (found == before.cend() || !(**found == record)) {
                folded.changed = true;
                break;
            }
        }
    }
    return folded;
}

} // namespace kelmar
