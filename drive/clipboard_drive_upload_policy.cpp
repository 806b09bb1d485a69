/*
 * Decides which clipboard history records a Drive backup takes, which of them a round still sends,
 * and the names of the files a round writes. A policy is built from the stored settings. qualifies
 * filters records by kind and pin. selected orders the records that pass newest first and cuts
 * them to the item limit. notOnDrive then drops those whose ids Drive already holds. Identical
 * content is found through SeenContent, whose fingerprint set grows as each print is first met, so
 * the first of several identical records is the one kept. The naming helpers forward to
 * CloudClipboardArchiveFiles.
 */
#include "drive/clipboard_drive_upload_policy.h"

#include "history/cloud_clipboard_archive_files.h"
#include "platform/user_defaults.h"


#include <algorithm>

namespace kelmar {

int ClipboardDriveUploadPolicy::itemLimitFrom(std::optional<qint64> stored)
{
    if (!stored)
        return defaultItemLimit;
    // A stored value outside the bounds is pulled to the nearer bound. With bounds of 1 and 500,
    // for example, a stored 0 gives 1 and 9000 gives 500. The clamp runs on qint64 before the
    // cast, so a huge stored value cannot wrap around in int.
    return static_cast<int>(std::clamp<qint64>(*stored, minimumItemLimit, maximumItemLimit));
}

bool ClipboardDriveUploadPolicy::skipsDuplicatesFor(const std::optional<QString>& storedChoice)
{
    // An absent choice compares unequal to the string, so nothing stored means duplicates are
    // skipped. Only an exact match with keepSeparateCopies turns skipping off.
    return storedChoice != keepSeparateCopies;
}

ClipboardDriveUploadPolicy ClipboardDriveUploadPolicy::fromSettings(const UserDefaults& defaults)
{
    ClipboardDriveUploadPolicy policy;
    policy.itemLimit = static_cast<int>(Settings::read(defaults, Settings::cloudLimit));
    policy.pinnedOnly = Settings::read(defaults, Settings::cloudPinnedOnly);
    // The stored choice goes through skipsDuplicatesFor, so a missing or unrecognised choice
    // leaves skipping on.
    policy.skipDuplicates = skipsDuplicatesFor(Settings::read(defaults, Settings::cloudDuplicates));
    return policy;
}

// An item passes only if isCapturedKind accepts its kind. When pinnedOnly is set, it must also be
// pinned; otherwise pinning does not matter.
bool ClipboardDriveUploadPolicy::qualifies(const ClipboardRecord& item) const
{
    // An unsupported item is in a form only a newer version knows how to back up.
    return isCapturedKind(item.kind) && (!pinnedOnly || item.isPinned);
}

qsizetype ClipboardDriveUploadPolicy::qualifyingCount(const std::vector<ClipboardRecord>& items) const
{
    // Uses the same qualifies test as selected but ignores the item limit, so this count can be
    // larger than what a backup takes.
    return static_cast<qsizetype>(
        std::count_if(items.begin(), items.end(), [this](const ClipboardRecord& item) { return qualifies(item); }));
}

std::vector<ClipboardRecord> ClipboardDriveUploadPolicy::selection(const std::vector<ClipboardRecord>& items) const
{
    std::vector<ClipboardRecord> chosen;
    // Copies each record that selected points to. The pointers are used before items can change,
    // so they stay valid for this loop.
    for (const ClipboardRecord* item : selected(items))
        chosen.push_back(*item);
    return chosen;
}

std::vector<const ClipboardRecord*> ClipboardDriveUploadPolicy::selected(const std::vector<ClipboardRecord>& items) const
{
    std::vector<const ClipboardRecord*> chosen;
    for (const ClipboardRecord& item : items)
        if (qualifies(item))
            chosen.push_back(&item);
    // stable_sort with a strict greater-than keeps records with equal createdAt in the order items
    // gave them. For example, two items made at the same instant stay as they were in the history.
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const ClipboardRecord* a, const ClipboardRecord* b) { return a->createdAt > b->createdAt; });
    // A negative itemLimit counts as 0 and empties the selection. With a limit of 3 and five
    // qualifying items, the three newest remain.
    if (chosen.size() > static_cast<std::size_t>(std::max(itemLimit, 0)))
        chosen.resize(static_cast<std::size_t>(std::max(itemLimit, 0)));
    return chosen;
}

std::vector<ClipboardRecord> ClipboardDriveUploadPolicy::notOnDrive(std::vector<ClipboardRecord> selection,
                                                                    const QSet<QUuid>& idsOnDrive)
{
    // Only ids decide here. A record counts as uploaded when Drive holds its id, whatever its
    // content or time.
    std::erase_if(selection, [&idsOnDrive](const ClipboardRecord& item) { return idsOnDrive.contains(item.id); });
    return selection;
}

ClipboardDriveUploadPolicy::Deduplicated
ClipboardDriveUploadPolicy::withoutRepeatedContent(std::vector<CloudClipboardRecord> records, QSet<QString> seen)
{
    // seen starts the set, so content already known before the walk makes even the first
    // occurrence in records a drop.
    SeenContent content(std::move(seen));
    Deduplicated result;
    result.kept.reserve(records.size());
    for (CloudClipboardRecord& record : records) {
        // repeats both tests the fingerprint and records it. For prints A, B, A and an empty seen,
        // the third record is dropped and dropped ends at 1.
        if (content.repeats(record.fingerprint())) {
            ++result.dropped;
            continue;
        }
        result.kept.push_back(std::move(record));
    }
    return result;
}

QSet<QString> ClipboardDriveUploadPolicy::fingerprints(const std::vector<CloudClipboardRecord>& records)
{
    QSet<QString> prints;
    // Identical records give one fingerprint, so the set can hold fewer entries than there are
    // records.
    prints.reserve(static_cast<qsizetype>(records.size()));
    for (const CloudClipboardRecord& record : records)
        prints.insert(record.fingerprint());
    return prints;
}

ClipboardDriveUploadPolicy::DeltaUploads ClipboardDriveUploadPolicy::deltaUploads(std::vector<CloudClipboardRecord> records,
                                                                                const std::vector<CloudClipboardRecord>& held) const
{
    // The ids the backup holds decide what is left out; content alone never keeps a record from
    // going up.
    QSet<QUuid> heldIDs;
    heldIDs.reserve(static_cast<qsizetype>(held.size()));
    for (const CloudClipboardRecord& record : held)
        heldIDs.insert(record.id);
    // Fingerprints read every payload: worked out only for the count of kept copies.
    SeenContent content(skipDuplicates ? QSet<QString>() : fingerprints(held));
    DeltaUploads result;
    result.uploads.reserve(records.size());
    for (CloudClipboardRecord& record : records) {
        // A held id is never uploaded again. It adds to identical only when duplicates are
        // skipped, because with separate copies kept the count covers uploads alone.
        if (heldIDs.contains(record.id)) {
            if (skipDuplicates)
                ++result.identical;
            continue;
        }
        // Only with separate copies kept: the record still goes up, but it is counted when a held
        // record or an earlier upload in this call has the same fingerprint. For example, held
        // prints {A} and new-id records with prints A, B, B give three uploads and identical 2.
        if (!skipDuplicates && content.repeats(record.fingerprint()))
            ++result.identical;
        result.uploads.push_back(std::move(record));
    }
    return result;
}

const QString& ClipboardDriveUploadPolicy::mainArchiveName()
{
    // The title comes from CloudClipboardArchiveFiles, so the Drive listing query and
    // isMainArchive compare against the same text.
    return CloudClipboardArchiveFiles::mainArchiveTitle;
}

QString ClipboardDriveUploadPolicy::snapshotName(const QDateTime& savedAt, const QUuid& tag)
{
    return CloudClipboardArchiveFiles::snapshotFileName(savedAt, tag);
}

QString ClipboardDriveUploadPolicy::deltaFileName(const QUuid& recordID)
{
    return CloudClipboardArchiveFiles::deltaFileName(recordID);
}

QString ClipboardDriveUploadPolicy::deletionsFileName()
{
    // The constant is converted from UTF-8 on each call.
    return QString::fromUtf8(CloudClipboardArchiveFiles::deletionsFileName);
}

bool ClipboardDriveUploadPolicy::isMainArchive(const ClipboardDriveBackup& file)
{
    // A name match alone makes a file a main archive, and several listed files can carry the name.
    return file.name == mainArchiveName();
}

QList<ClipboardDriveBackup> ClipboardDriveUploadPolicy::mainArchivesIn(const QList<ClipboardDriveBackup>& files)
{
    QList<ClipboardDriveBackup> mains;
    for (const ClipboardDriveBackup& file : files)
        if (isMainArchive(file))
            mains.append(file);
    // Ordering by id gives every computer reading the same listing the same order, whatever order
    // Drive listed the files in.
    std::stable_sort(mains.begin(), mains.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    return mains;
}

} // namespace kelmar
