#pragma once

#include "history/cloud_clipboard_record.h"
#include "platform/expected.h"

#include <QByteArray>
#include <QSet>
#include <QUuid>

#include <vector>

namespace kelmar {

// A clipboard backup document: the main synced archive, a snapshot, a per-item delta
// file or the deletions file all have this one shape.
struct CloudClipboardArchive final {
    static constexpr int currentVersion = 1;
    static constexpr int maximumRecordCount = 10000;

    int version = currentVersion;
    std::vector<CloudClipboardRecord> records;
    QSet<QUuid> deletedIDs; // tombstones: a record with such an id counts as deleted

    bool operator==(const CloudClipboardArchive&) const = default;

    // Compact UTF-8 JSON with the keys version, records, deletedIDs in that order;
    // the deleted identifiers are written sorted, so equal archives encode equally.
    QByteArray encoded() const;

    // Reads a document; every key is required, unknown keys are ignored. Checks only
    // the shape: whether the content is acceptable is isValid().
    static Expected<CloudClipboardArchive, CloudClipboardArchiveDecodingError> decode(const QByteArray& bytes);

    // The rules every reader applies before using a document: version 1, at most
    // 10,000 records, no record identifier twice. A record whose id is also among
    // deletedIDs is allowed (it counts as deleted).
    bool isValid() const;
};

} // namespace kelmar
