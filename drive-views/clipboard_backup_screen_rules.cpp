/*
 * Holds the rules of the backup screen that need no widget: mapping an item limit to the picker
 * and back, the "included / eligible" count, reading backup sizes from their text and summing
 * them, naming backups, and matching records to the search that the records model filters by.
 */
#include "drive-views/clipboard_backup_screen_rules.h"
#include "history/cloud_clipboard_archive_files.h"

#include "translations/clipboard_l10n.h"
#include "widgets/clipboard_item_limit.h"

#include <algorithm>

namespace kelmar::ClipboardBackupScreenRules {

int pickerSelection(int limit)
{
    // A limit found in limits selects itself; any other selects customTag.
    return std::find(limits.begin(), limits.end(), limit) != limits.end() ? limit : customTag;
}

std::optional<int> customCount(const QString& text)
{
    return ClipboardItemLimit::parseWholeNumber(text, minimumLimit, maximumLimit);
}

int limitForCustomChoice(const QString& customText)
{
    // When customCount gives no value, customFallback is used.
    return customCount(customText).value_or(customFallback);
}

QString nextBackupCount(int limit, qsizetype eligible)
{
    // A negative limit counts as 0: limit 50 with 30 eligible gives "30 / 30", limit -5 gives "0 /
    // 30".
    const qint64 included = std::min<qint64>(std::max(limit, 0), eligible);
    return QStringLiteral("%1 / %2").arg(included).arg(eligible);
}

qint64 sizeBytes(const std::optional<QString>& size)
{
    if (!size)
        return 0;
    const QString& text = *size;
    // One leading sign, then digits only: "1024" gives 1024, "-5" gives -5, while "+", "12a", a
    // missing size or a value too large for toLongLong give 0.
    const qsizetype digitsFrom = text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (digitsFrom == text.size())
        return 0;
    for (qsizetype i = digitsFrom; i < text.size(); ++i)
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return 0;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? value : 0;
}

qint64 kelmarBackupFileBytes(qint64 deltaStorageBytes, const QList<ClipboardDriveBackup>& backups)
{
    qint64 total = deltaStorageBytes;
    for (const ClipboardDriveBackup& backup : backups)
        total += sizeBytes(backup.size);
    return total;
}

QString byteCount(qint64 bytes)
{
    return ClipboardItemLimit::formattedBytes(bytes);
}

bool isMainArchive(const ClipboardDriveBackup& backup)
{
    return ClipboardDriveUploadPolicy::isMainArchive(backup);
}

QString backupTitle(const QString& name)
{
    if (name == ClipboardDriveUploadPolicy::mainArchiveName())
        return ClipboardL10n::string("Current synced history");
    QString title = name;
    // remove drops every occurrence, so a name made of snapshotPrefix, "x" and ".json" becomes
    // "x".
    title.remove(snapshotPrefix);
    title.remove(QStringLiteral(".json"));
    return title;
}

bool matchesSearch(const CloudClipboardRecord& record, const QString& search)
{
    // An empty search matches every record; a missing source application is searched as an empty
    // string.
    if (search.isEmpty())
        return true;
    return record.preview.contains(search, Qt::CaseInsensitive)
        || record.sourceApp.value_or(QString()).contains(search, Qt::CaseInsensitive);
}

} // namespace kelmar::ClipboardBackupScreenRules
