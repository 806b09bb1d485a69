#pragma once

#include "history/clipboard_kind.h"
#include "history/clipboard_record_preview.h"
#include "platform/expected.h"
#include "platform/timestamp.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace kelmar {

// One item of the clipboard history. The full content lives in a sealed payload file.
struct ClipboardRecord final {
    QUuid id;
    ClipboardKind kind = ClipboardKind::text;
    ClipboardRecordPreview preview;     // one line, at most 500 characters; may be empty
    Timestamp createdAt;              // capture time, or time of the last copy back
    std::optional<QString> dataFile;  // payload file name inside the history folder
    bool isPinned = false;
    std::optional<QString> sourceApp; // application frontmost at capture time
    // Of an unsupported kind only: its raw kind and keys of its own, as read, so the
    // record is written back unchanged.
    QByteArray foreignFields;

    bool operator==(const ClipboardRecord&) const = default;

    // The text rows and titles show: image captions and empty previews are translated,
    // anything else is shown as it stands.
    QString localizedPreview() const;
};

// Why a record or the index could not be read.
struct ClipboardRecordDecodingError final {
    QString detail;
    QString description() const;
};

// The record's JSON object, keys in the order id, kind, preview, createdAt, dataFile,
// isPinned, sourceApp; absent optionals are left out.
nlohmann::ordered_json encodeRecord(const ClipboardRecord& record);
Expected<ClipboardRecord, ClipboardRecordDecodingError> decodeRecord(const nlohmann::json& object);

// The plain content of history.json: one compact JSON array of records. The buffer is
// made `expectedSize` large at once (the size of the last index written, say).
QByteArray encodeHistoryIndex(const std::vector<ClipboardRecord>& records, qsizetype expectedSize = 0);
// One malformed record fails the whole index; a record of a kind this version does not
// know is kept as unsupported.
Expected<std::vector<ClipboardRecord>, ClipboardRecordDecodingError> decodeHistoryIndex(const QByteArray& bytes);

size_t qHash(const ClipboardRecord& record, size_t seed = 0) noexcept;

} // namespace kelmar

template <>
struct std::hash<kelmar::ClipboardRecord> {
    size_t operator()(const kelmar::ClipboardRecord& record) const noexcept { return kelmar::qHash(record); }
};
