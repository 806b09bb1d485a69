#pragma once

#include "platform/expected.h"

#include <QString>
#include <QStringList>

namespace kelmar {

// What an archive may hold to be unpacked at all.
struct SafeArchiveRules final {
    // Every entry must lie in a top-level folder whose name ends with this text
    // (".app" for application bundles); empty allows any top-level name.
    QString requiredTopLevelSuffix;
    // At least one entry and at most this many (folders count as entries).
    qint64 maximumEntries = 49'999;
    // The content of all files together, as declared and as actually unpacked.
    qint64 maximumTotalBytes = qint64(4) << 30;
};

class SafeArchiveError final {
public:
    enum class Kind {
        unreadable,            // cannot be opened or read, damaged, or not a ZIP archive
        noEntries,
        tooManyEntries,
        unsafePath,            // absolute, "..", backslash, control characters, not text
        outsideTopLevelFolder, // not inside a top-level folder with the required suffix
        unsafeLink,            // a link that leaves its top-level folder, or a write through a link
        unsupportedEntry,      // hard links, devices, pipes, sockets
        setIdBits,
        duplicateEntry,
        tooLarge,
        writeFailed,
        libraryMissing,        // the system's archive library could not be loaded
    };

    Kind kind = Kind::unreadable;
    QString archivePath;
    QString entry;  // the entry concerned, if any
    QString detail; // the library's or the system's own words, if any
    qint64 limit = 0;

    // True for the refusals caused by what the archive holds, false for failures to read
    // the archive or to write the folder.
    bool isUnsafeContent() const;
    QString description() const;
};

// One ZIP extractor for every archive the application unpacks. Nothing an archive says is
// trusted: each entry's path is checked before anything is written (no absolute paths, no
// "..", no backslashes, nothing outside a single top-level folder, no links that point out
// of it, no writing through a link, no set-id bits, entry and size limits), and the files
// are then written below the destination with every step opened without following links.
class SafeArchive final {
public:
    SafeArchive() = delete;

    // Reads every entry header and checks it; writes nothing. Returns the entry paths.
    static Expected<QStringList, SafeArchiveError> list(const QString& archivePath, const SafeArchiveRules& rules);

    // Checks the whole archive as list() does, then unpacks it into an existing folder.
    // On a failure during unpacking the folder may hold part of the archive; nothing is
    // ever written outside it.
    static Expected<void, SafeArchiveError> extract(const QString& archivePath, const QString& destinationFolder,
                                                    const SafeArchiveRules& rules);
};

} // namespace kelmar
