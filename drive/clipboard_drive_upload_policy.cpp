#include "drive/clipboard_drive_upload_policy.h"

#include "history/clipboard_model.h"
#include "history/cloud_clipboard_archive_files.h"

#include <QHash>

#include <algorithm>

namespace kelmar {

int ClipboardDriveUploadPolicy::itemLimitFrom(std::optional<qint64> stored)
{
    if (!stored)
        return defaultItemLimit;
    return static_cast<int>(std::clamp<qint64>(*stored, minimumItemLimit, maximumItemLimit));
}

bool ClipboardDriveUploadPolicy::skipsDuplicatesFor(const std::optional<QString>& storedChoice)
{
    return storedChoice != keepSeparateCopies;
}

bool ClipboardDriveUploadPolicy::qualifies(const ClipboardRecord& item) const
{
    return !pinnedOnly || item.isPinned;
}

qsizetype ClipboardDriveUploadPolicy::qualifyingCount(const std::vector<ClipboardRecord>& items) const
{
    return static_cast<qsizetype>(
        std::count_if(items.begin(), items.end(), [this](const ClipboardRecord& item) { return qualifies(item); }));
}

std::vector<ClipboardRecord> ClipboardDriveUploadPolicy::selection(const ClipboardModel& model) const
{
    return model.cloudBackupItems(itemLimit, pinnedOnly);
}

ClipboardDriveUploadPolicy::Deduplicated
ClipboardDriveUploadPolicy::withoutRepeatedContent(std::vector<CloudClipboardRecord> records, QSet<QString> seen)
{
    SeenContent content(std::move(seen));
    Deduplicated result;
    result.kept.reserve(records.size());
    for (CloudClipboardRecord& record : records) {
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
    prints.reserve(static_cast<qsizetype>(records.size()));
    for (const CloudClipboardRecord& record : records)
        prints.insert(record.fingerprint());
    return prints;
}

std::vector<CloudClipboardRecord>
ClipboardDriveUploadPolicy::deltaUploads(const std::vector<CloudClipboardRecord>& records,
                                         const std::vector<CloudClipboardRecord>& inMain,
                                         const std::vector<CloudClipboardRecord>& inDeltas) const
{
    // The same item with the same content is in the main archive already (a fold or a
    // full round put it there): uploading it would add nothing, copies kept or not.
    QHash<QUuid, QString> mainPrints;
    mainPrints.reserve(static_cast<qsizetype>(inMain.size()));
    QSet<QString> seen;
    for (const CloudClipboardRecord& record : inMain) {
        const QString print = record.fingerprint();
        mainPrints.insert(record.id, print);
        if (skipDuplicates)
            seen.insert(print);
    }
    std::vector<CloudClipboardRecord> changed;
    changed.reserve(records.size());
    for (const CloudClipboardRecord& record : records)
        if (const auto found = mainPrints.constFind(record.id); found == mainPrints.cend() || *found != record.fingerprint())
            changed.push_back(record);
    if (!skipDuplicates)
        return changed;
    seen.unite(fingerprints(inDeltas));
    return withoutRepeatedContent(std::move(changed), std::move(seen)).kept;
}

const QString& ClipboardDriveUploadPolicy::mainArchiveName()
{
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
    return QString::fromUtf8(CloudClipboardArchiveFiles::deletionsFileName);
}

bool ClipboardDriveUploadPolicy::isMainArchive(const ClipboardDriveBackup& file)
{
    return file.name == mainArchiveName();
}

std::optional<ClipboardDriveBackup> ClipboardDriveUploadPolicy::mainArchiveIn(const QList<ClipboardDriveBackup>& files)
{
    for (const ClipboardDriveBackup& file : files)
        if (isMainArchive(file))
            return file;
    return std::nullopt;
}

} // namespace kelmar
