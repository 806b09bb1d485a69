/*
 * Groups a Drive listing by file name, since a backup may be spread over several files of one
 * name. The filesOf function gathers every file of an entry's name. The shownBackups function
 * makes one row per name, in first-seen order, carrying the summed size. The combined function
 * merges the archives read from such files into one.
 */
#include "drive/clipboard_drive_backup_sets.h"

#include <QHash>
#include <QSet>

#include <limits>

namespace kelmar {

QList<ClipboardDriveBackup> ClipboardDriveBackupSets::filesOf(const ClipboardDriveBackup& entry,
                                                              const QList<ClipboardDriveBackup>& listing)
{
    QList<ClipboardDriveBackup> files;
    for (const ClipboardDriveBackup& file : listing)
        if (file.name == entry.name)
            files.append(file);
    // When the listing holds no file of that name, the entry itself is returned, so callers always
    // get at least one file to act on.
    if (files.isEmpty())
        files.append(entry);
    return files;
}

QList<ClipboardDriveBackup> ClipboardDriveBackupSets::shownBackups(const QList<ClipboardDriveBackup>& listing)
{
    QList<ClipboardDriveBackup> shown;
    QHash<QString, qsizetype> rowOfName;
    QHash<QString, qint64> bytesOfName;
    for (const ClipboardDriveBackup& file : listing) {
        bool ok = false;
        // A missing or non-numeric size makes ok false and adds nothing, though the name's total
        // still starts at zero.
        const qint64 size = file.size.value_or(QString()).toLongLong(&ok);
        qint64& bytes = bytesOfName[file.name];
        // The server's figures: a negative or absurd size must not wrap the total.
        if (ok && size > 0)
            bytes = size > std::numeric_limits<qint64>::max() - bytes ? std::numeric_limits<qint64>::max() : bytes + size;
        const auto row = rowOfName.constFind(file.name);
        if (row == rowOfName.cend()) {
            rowOfName.insert(file.name, shown.size());
            shown.append(file);
        } else {
            // A name seen once keeps the server's own size string; only from the second file on is
            // the row's size replaced by the running total.
            shown[*row].size = QString::number(bytes);
        }
    }
    return shown;
}

CloudClipboardArchive ClipboardDriveBackupSets::combined(const std::vector<CloudClipboardArchive>& archives)
{
    CloudClipboardArchive all;
    QSet<QUuid> held;
    // The first archive holding an id wins and later copies are skipped, while deletedIDs gather
    // from every archive; order archives by preference.
    for (const CloudClipboardArchive& archive : archives) {
        all.deletedIDs.unite(archive.deletedIDs);
        for (const CloudClipboardRecord& record : archive.records)
            if (!held.contains(record.id)) {
                held.insert(record.id);
                all.records.push_back(record);
            }
    }
    return all;
}

} // namespace kelmar
