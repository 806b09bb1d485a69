#pragma once

#include "drive/clipboard_drive_backup.h"
#include "history/clipboard_record.h"
#include "history/cloud_clipboard_record.h"
#include "platform/settings_registry.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace kelmar {

class UserDefaults;

// What the Drive backup uploads and under which names: which history items qualify and
// how many, which of them a round still has to upload, how identical content is
// skipped, and the files a round writes. The sync round, dated backups, restoring and
// the backup screen all decide through it; nothing else filters the history for Drive.
struct ClipboardDriveUploadPolicy final {
    static constexpr int defaultItemLimit = static_cast<int>(Settings::cloudLimit.fallback);
    static constexpr int minimumItemLimit = static_cast<int>(Settings::cloudLimit.minimum);
    static constexpr int maximumItemLimit = static_cast<int>(Settings::cloudLimit.maximum);
    // The stored duplicates choice that keeps identical items; any other skips them.
    static inline const QString keepSeparateCopies = QLatin1String(Settings::cloudDuplicatesChoices[1]);

    int itemLimit = defaultItemLimit;
    bool pinnedOnly = true;
    bool skipDuplicates = true;

    // The stored item limit within its bounds; the default when none is stored.
    static int itemLimitFrom(std::optional<qint64> stored);
    // False only for exactly "Keep separate copies".
    static bool skipsDuplicatesFor(const std::optional<QString>& storedChoice);

    // The policy the backup settings in the user defaults describe.
    static ClipboardDriveUploadPolicy fromSettings(const UserDefaults& defaults);

    // Whether an item may be backed up at all, before the item limit.
    bool qualifies(const ClipboardRecord& item) const;
    // How many of the items qualify, counted without copying them.
    qsizetype qualifyingCount(const std::vector<ClipboardRecord>& items) const;
    // The items a backup takes: qualifying ones, newest first (equal times keep the
    // history's order), at most the item limit.
    std::vector<ClipboardRecord> selection(const std::vector<ClipboardRecord>& items) const;
    // The same items, pointed to rather than copied (valid while `items` is unchanged).
    std::vector<const ClipboardRecord*> selected(const std::vector<ClipboardRecord>& items) const;
    // The items of a selection that a round still uploads: those of which Drive holds
    // no record, in the main archive or in a delta file. What is on Drive decides, never
    // a time: another computer's clock, or a main archive rewritten since an item was
    // made, says nothing about whether the item was uploaded.
    static std::vector<ClipboardRecord> notOnDrive(std::vector<ClipboardRecord> selection, const QSet<QUuid>& idsOnDrive);

    // Content met so far, by fingerprint: a record whose fingerprint is here again is an
    // identical item.
    class SeenContent final {
    public:
        SeenContent() = default;
        explicit SeenContent(QSet<QString> prints) : prints_(std::move(prints)) {}
        void add(const QString& print) { prints_.insert(print); }
        // Whether the content was met before; it counts as met from now on.
        bool repeats(const QString& print)
        {
            if (prints_.contains(print))
                return true;
            prints_.insert(print);
            return false;
        }

    private:
        QSet<QString> prints_;
    };

    // The records whose content was not seen before, in the order given (the first of
    // several identical ones stays), and how many were dropped. `seen` starts the walk.
    struct Deduplicated final {
        std::vector<CloudClipboardRecord> kept;
        int dropped = 0;
    };
    static Deduplicated withoutRepeatedContent(std::vector<CloudClipboardRecord> records, QSet<QString> seen);
    static QSet<QString> fingerprints(const std::vector<CloudClipboardRecord>& records);

    // The records a delta round uploads, and how many of them are identical. A record counts
    // as backed up only under its own id: any other record with the same content may leave
    // Drive with another computer's deletion of its item, or be left out by another
    // computer's expiry. So a record the backup holds (`held`) under its id is left out and
    // counted identical when identical items are skipped; every other record goes up. With
    // separate copies kept, `identical` counts the uploads whose content a held record or an
    // earlier upload has too.
    struct DeltaUploads final {
        std::vector<CloudClipboardRecord> uploads;
        int identical = 0;
    };
    DeltaUploads deltaUploads(std::vector<CloudClipboardRecord> records, const std::vector<CloudClipboardRecord>& held) const;

    // The files a round writes on Drive.
    static const QString& mainArchiveName();
    // "Kelmar Clipboard Snapshot <UTC time to the second>Z <first 8 of the tag>.json"
    static QString snapshotName(const QDateTime& savedAt, const QUuid& tag);
    static QString deltaFileName(const QUuid& recordID);
    static QString deletionsFileName();
    static bool isMainArchive(const ClipboardDriveBackup& file);
    // The main archives of a listing, lowest id first: every live one is part of the
    // backup, and the first one this version can read is the one written to, the one
    // every computer picks (see ClipboardDriveBackupFiles::readableMainArchives).
    static QList<ClipboardDriveBackup> mainArchivesIn(const QList<ClipboardDriveBackup>& files);
};

} // namespace kelmar
