/*
 * Builds the main archive a sync round writes from the Drive archive and the local one. Tombstones
 * from both sides remove records, and the local copy replaces a Drive record with the same id in
 * its place. When separate copies are kept, local additions whose content Drive already holds are
 * counted. The result is sorted newest first.
 */
#include "drive/clipboard_drive_combine.h"

#include "drive/clipboard_drive_upload_policy.h"

#include <QHash>
#include <QSet>

namespace kelmar {

CombinedDriveArchive combineDriveArchives(const CloudClipboardArchive& drive, const CloudClipboardArchive& local,
                                          bool countKeptCopies)
{
    CombinedDriveArchive result;
    // The union of both sides' tombstones: a record deleted on either side is dropped from both
    // lists.
    QSet<QUuid> deleted = drive.deletedIDs;
    deleted.unite(local.deletedIDs);

    std::vector<CloudClipboardRecord> merged;
    QHash<QUuid, std::size_t> positions;
    ClipboardDriveUploadPolicy::SeenContent content;
    for (const CloudClipboardRecord& record : drive.records) {
        if (deleted.contains(record.id))
            continue;
        // Only the first index of an id is kept, so if Drive holds one id twice, a local copy
        // replaces only the first and the later Drive copy stays.
        if (!positions.contains(record.id))
            positions.insert(record.id, merged.size());
        if (countKeptCopies)
            content.add(record.fingerprint());
        merged.push_back(record);
    }
    for (const CloudClipboardRecord& record : local.records) {
        if (deleted.contains(record.id))
            continue;
        if (const auto found = positions.constFind(record.id); found != positions.cend()) {
            // A replacement keeps its place in the list and is never counted as a duplicate.
            merged[*found] = record; // the local copy wins, whatever its content
            continue;
        }
        // The content set is filled only from Drive's records, in the first loop.
        if (countKeptCopies && content.repeats(record.fingerprint()))
            ++result.duplicateCount;
        positions.insert(record.id, merged.size());
        merged.push_back(record);
    }
    sortCloudRecordsNewestFirst(merged);
    result.archive.records = std::move(merged);
    result.archive.deletedIDs = std::move(deleted);
    return result;
}

} // namespace kelmar
