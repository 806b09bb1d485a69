#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace kelmar {

// Names and markers of the Drive files that carry clipboard backup documents.
// Every such file is uploaded as "application/json" with one custom application
// property whose value is "1"; the property's key tells the two families apart.
namespace CloudClipboardArchiveFiles {

inline constexpr const char* contentType = "application/json";
inline constexpr const char* markerValue = "1";
// Marks whole archives: the main synced archive and the dated snapshots.
inline constexpr const char* archiveMarkerKey = "kelmarClipboardArchive";
// Marks the delta family: per-item delta files and the deletions file.
inline constexpr const char* deltaMarkerKey = "kelmarClipboardDelta";

// A dated backup's file written by a deletion from it names the files it was read from,
// one property each ("kelmarReadFrom1", "kelmarReadFrom2", …), and a whole dated backup
// deleted marks each file it puts in the trash. A file whose every source is in the
// trash, marked so, landed after its backup was deleted (its upload outlived the
// program that sent it): it is no longer part of any backup.
inline constexpr const char* sourceKeyPrefix = "kelmarReadFrom";
inline constexpr int maximumSources = 8;
inline constexpr const char* trashedWithBackupKey = "kelmarTrashedWithBackup";

// Found by exact, case-sensitive comparison of the whole name.
inline constexpr const char* mainArchiveName = "Kelmar Clipboard History Backup.json";
// The same name as a file listing shows it.
inline const QString mainArchiveTitle = QString::fromUtf8(mainArchiveName);
inline constexpr const char* deletionsFileName = "Kelmar Clipboard Deletions.json";

// "Kelmar Clipboard Snapshot <UTC time to the second, ending in Z> <tag>.json", where the
// tag is the first 8 characters of the upper-case text of tagSource (a fresh UUID).
QString snapshotFileName(const QDateTime& savedAt, const QUuid& tagSource);

// "Kelmar Clipboard Item <record id>.json"
QString deltaFileName(const QUuid& recordID);
// The record id inside a delta file's name; nothing when the name has another shape
// or the text between prefix and ending is not a UUID.
std::optional<QUuid> recordIDFromDeltaFileName(const QString& name);

} // namespace CloudClipboardArchiveFiles
} // namespace kelmar
