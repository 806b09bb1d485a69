#pragma once

#include "drive/clipboard_drive_backup.h"
#include "drive/clipboard_drive_upload_policy.h"
#include "history/cloud_clipboard_record.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace kelmar {

// The rules of the backup settings screen that do not depend on a widget: the item
// limit choices, the custom count, the count of the next backup, byte figures, the
// titles of backups and the search of backed-up items.
namespace ClipboardBackupScreenRules {

inline constexpr std::array<int, 8> limits{50, 100, 200, 300, 500, 1000, 2000, 5000};
// The picker entry "Custom"; never stored.
inline constexpr int customTag = -1;
// What choosing "Custom" stores when the custom text is no valid count.
inline constexpr int customFallback = 250;
inline constexpr int minimumLimit = ClipboardDriveUploadPolicy::minimumItemLimit;
inline constexpr int maximumLimit = ClipboardDriveUploadPolicy::maximumItemLimit;

inline const QString snapshotPrefix = QStringLiteral("Kelmar Clipboard Snapshot ");

// The entry the picker shows for a stored limit: the limit when it is a preset, else
// the "Custom" tag.
int pickerSelection(int limit);
// A custom count: an optional sign and decimal digits, from 1 to 5000; nothing otherwise.
std::optional<int> customCount(const QString& text);
// The limit stored when "Custom" is chosen with this custom text.
int limitForCustomChoice(const QString& customText);

// "min(limit, n) / n" in plain digits, as the count of the next backup.
QString nextBackupCount(int limit, qsizetype eligible);

// A Drive size text read as a whole decimal number (optional sign); 0 when it is absent
// or not such a number.
qint64 sizeBytes(const std::optional<QString>& size);
// The delta files' bytes plus every listed backup's size.
qint64 kelmarBackupFileBytes(qint64 deltaStorageBytes, const QList<ClipboardDriveBackup>& backups);
// A byte count as the screen shows it.
QString byteCount(qint64 bytes);

bool isMainArchive(const ClipboardDriveBackup& backup);
// "Current synced history" for the main archive; otherwise the file name without the
// snapshot prefix and without ".json". Titles are shown as they are, untranslated.
QString backupTitle(const QString& name);

// Whether a backed-up item matches a search text: its preview or its source
// application contains the text, ignoring case. Every item matches an empty search.
bool matchesSearch(const CloudClipboardRecord& record, const QString& search);

} // namespace ClipboardBackupScreenRules

} // namespace kelmar
