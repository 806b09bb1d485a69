#pragma once

#include "history/clipboard_kind.h"
#include "platform/expected.h"
#include "platform/timestamp.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace kelmar {

// One history item as it is kept in a backup: the record's fields plus the full
// content of its payload file in the clear (no file name).
struct CloudClipboardRecord final {
    QUuid id;
    ClipboardKind kind = ClipboardKind::text;
    QString preview;
    Timestamp createdAt;
    bool isPinned = false;
    std::optional<QString> sourceApp;
    std::optional<QByteArray> payload; // absent for an item without a payload file
    // Of an unsupported kind only: its raw kind and keys of its own, as read, so the
    // record is written back unchanged.
    QByteArray foreignFields;

    bool operator==(const CloudClipboardRecord&) const = default;

    // Content fingerprint: SHA-256 over the kind's raw value followed by the payload
    // (or, without a payload, the preview), as 64 lower-case hexadecimal digits.
    // Identifier, time, pin and source application do not take part.
    QString fingerprint() const;
};

// Why a backup document could not be read.
struct CloudClipboardArchiveDecodingError final {
    QString detail;
    QString description() const;
};

inline Unexpected<CloudClipboardArchiveDecodingError> archiveDecodingFailure(const QString& detail)
{
    return unexpected(CloudClipboardArchiveDecodingError{detail});
}

// The record's JSON object, keys in the order id, kind, preview, createdAt, isPinned,
// sourceApp, payload; absent optionals are left out, the payload is standard Base64.
nlohmann::ordered_json encodeCloudRecord(const CloudClipboardRecord& record);
// Keys in any order; unknown keys are ignored (kept, with the raw kind, for a kind this
// version does not know); "sourceApp" and "payload" may be missing or null.
Expected<CloudClipboardRecord, CloudClipboardArchiveDecodingError> decodeCloudRecord(const nlohmann::json& object);

// Newest first by creation time; records with equal times keep their order.
void sortCloudRecordsNewestFirst(std::vector<CloudClipboardRecord>& records);

} // namespace kelmar
