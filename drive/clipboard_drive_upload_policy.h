#pragma once

#include "drive/clipboard_drive_backup.h"
#include "history/clipboard_record.h"
#include "history/cloud_clipboard_record.h"
#include "platform/settings_registry.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace kelmar {

class ClipboardModel;

// What the Drive backup uploads and under which names: which history items qualify and
// how many, how identical content is skipped, and the files a round writes. The sync
// round, dated backups, restoring and the backup screen all decide through it.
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

    // Whether an item may be backed up at all, before the item limit.
    bool qualifies(const ClipboardRecord& item) const;
    // How many of the items qualify, counted without copying them.
    qsizetype qualifyingCount(const std::vector<ClipboardRecord>& items) const;
    // The items a backup takes: qualifying ones, newest first, at most the item limit.
    std::vector<ClipboardRecord> selection(const ClipboardModel& model) const;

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

    // The records a delta round uploads: none the main archive holds already with the same
    // id and content; with duplicate skipping, none whose content the main archive or the
    // delta files hold, nor a second copy among them.
    std::vector<CloudClipboardRecord> deltaUploads(const std::vector<CloudClipboardRecord>& records,
                                                   const std::vector<CloudClipboardRecord>& inMain,
                                                   const std::vector<CloudClipboardRecord>& inDeltas) const;

    // The files a round writes on Drive.
    static const QString& mainArchiveName();
    // "Kelmar Clipboard Snapshot <UTC time to the second>Z <first 8 of the tag>.json"
    static QString snapshotName(const QDateTime& savedAt, const QUuid& tag);
    static QString deltaFileName(const QUuid& recordID);
    static QString deletionsFileName();
    static bool isMainArchive(const ClipboardDriveBackup& file);
    // The main archive of a listing: listings are newest first, so the most recent wins.
    static std::optional<ClipboardDriveBackup> mainArchiveIn(const QList<ClipboardDriveBackup>& files);
};

} // namespace kelmar
