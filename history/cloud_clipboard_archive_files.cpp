/*
 * Builds the names of backup files and recovers a record id from a delta file name. The prefix and
 * ending below are shared by both directions, so a name built by deltaFileName parses back.
 */
#include "history/cloud_clipboard_archive_files.h"

#include "platform/localized_text.h"
#include "platform/uuid_text.h"

namespace kelmar::CloudClipboardArchiveFiles {
namespace {

const QString itemPrefix = QStringLiteral("Kelmar Clipboard Item ");
const QString jsonEnding = QStringLiteral(".json");

} // namespace

QString snapshotFileName(const QDateTime& savedAt, const QUuid& tagSource)
{
    // Seconds precision in UTC, with a literal Z. Two snapshots in the same second are told apart
    // by the tag.
    const QString time = savedAt.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + QLatin1Char('Z');
    return KELMAR_AS_IS("Kelmar Clipboard Snapshot ") + time + QLatin1Char(' ') + uuidText(tagSource).left(8)
        + jsonEnding;
}

QString deltaFileName(const QUuid& recordID)
{
    return itemPrefix + uuidText(recordID) + jsonEnding;
}

std::optional<QUuid> recordIDFromDeltaFileName(const QString& name)
{
    // The length check makes sure the prefix and ending cannot overlap before the middle is taken
    // out.
    if (!name.startsWith(itemPrefix) || !name.endsWith(jsonEnding)
        || name.size() < itemPrefix.size() + jsonEnding.size())
        return std::nullopt;
    return parseUuidText(name.mid(itemPrefix.size(), name.size() - itemPrefix.size() - jsonEnding.size()));
}

} // namespace kelmar::CloudClipboardArchiveFiles
