/*
 * Converts one backup record to and from its JSON object and fingerprints its content.
 * decodeCloudRecord validates key by key and returns a descriptive error for the first bad field.
 * For a kind it does not recognise, it keeps the object's other keys so encodeCloudRecord can
 * write them back. sortCloudRecordsNewestFirst orders decoded or merged records by creation time.
 */
#include "history/cloud_clipboard_record.h"

#include "history/clipboard_decoding_reason.h"
#include "history/clipboard_foreign_fields.h"
#include "platform/crypto.h"
#include "platform/message_format.h"
#include "platform/uuid_text.h"

#include <algorithm>

namespace kelmar {
namespace {

using json = nlohmann::json;

} // namespace

QString CloudClipboardRecord::fingerprint() const
{
    // Kind and content are joined with no separator. A captured kind contributes its raw value,
    // and any other kind contributes what foreignKind takes from the kept fields.
    QByteArray content = isCapturedKind(kind) ? rawValue(kind).toUtf8() : foreignKind(foreignFields);
    content.append(payload ? *payload : preview.toUtf8());
    return QString::fromLatin1(crypto::sha256(content).toHex());
}

QString CloudClipboardArchiveDecodingError::description() const
{
    return englishMessage("The clipboard backup could not be read because it is malformed: %@.", detail);
}

nlohmann::ordered_json encodeCloudRecord(const CloudClipboardRecord& record)
{
    nlohmann::ordered_json object;
    object["id"] = uuidText(record.id).toStdString();
    object["kind"] = rawValue(record.kind).toStdString();
    object["preview"] = record.preview.toStdString();
    // Written as a plain number of seconds from the Timestamp's reference date.
    object["createdAt"] = record.createdAt.secondsSinceReferenceDate;
    object["isPinned"] = record.isPinned;
    if (record.sourceApp)
        object["sourceApp"] = record.sourceApp->toStdString();
    if (record.payload)
        object["payload"] = record.payload->toBase64().toStdString();
    // For a captured kind, foreignFields is not written even if it holds bytes.
    if (!isCapturedKind(record.kind))
        addForeignFields(object, record.foreignFields);
    return object;
}

Expected<CloudClipboardRecord, CloudClipboardArchiveDecodingError> decodeCloudRecord(const json& object)
{
    if (!object.is_object())
        return archiveDecodingFailure(decodingReason::recordNotObject());
    for (const char* key : {"id", "kind", "preview", "createdAt", "isPinned"})
        if (!object.contains(key))
            return archiveDecodingFailure(decodingReason::missingKey(key));

    CloudClipboardRecord record;
    const json& id = object["id"];
    const auto uuid = id.is_string() ? parseUuidText(QString::fromStdString(id.get<std::string>())) : std::nullopt;
    if (!uuid)
        return archiveDecodingFailure(decodingReason::notUuid("id"));
    record.id = *uuid;

    const json& kind = object["kind"];
    if (!kind.is_string())
        return archiveDecodingFailure(decodingReason::notString("kind"));
    // An unrecognised kind string does not fail the record. It becomes unsupported, and the raw
    // kind survives among the foreign fields because "kind" is not in the excluded list below.
    record.kind = clipboardKindFromRawUtf8(std::string_view(kind.get_ref<const std::string&>()))
                      .value_or(ClipboardKind::unsupported);
    // Only keys this reader handles itself are excluded, so everything else, including the raw
    // kind, is kept for writing back.
    if (!isCapturedKind(record.kind))
        record.foreignFields = foreignFieldsOf(object, {"id", "preview", "createdAt", "isPinned", "sourceApp", "payload"});

    if (!object["preview"].is_string())
        return archiveDecodingFailure(decodingReason::notString("preview"));
    record.preview = QString::fromStdString(object["preview"].get<std::string>());

    if (!object["createdAt"].is_number())
        return archiveDecodingFailure(decodingReason::notNumber("createdAt"));
    // Read as a double even when the JSON holds an integer, then checked with isSupported so
    // out-of-range times are rejected.
    record.createdAt = Timestamp{object["createdAt"].get<double>()};
    if (!record.createdAt.isSupported())
        return archiveDecodingFailure(decodingReason::notSupportedDate("createdAt"));

    if (!object["isPinned"].is_boolean())
        return archiveDecodingFailure(decodingReason::notBoolean("isPinned"));
    record.isPinned = object["isPinned"].get<bool>();

    if (const auto found = object.find("sourceApp"); found != object.end() && !found->is_null()) {
        if (!found->is_string())
            return archiveDecodingFailure(decodingReason::notString("sourceApp"));
        record.sourceApp = QString::fromStdString(found->get<std::string>());
    }

    if (const auto found = object.find("payload"); found != object.end() && !found->is_null()) {
        if (!found->is_string())
            return archiveDecodingFailure(decodingReason::notString("payload"));
        const std::string& text = found->get_ref<const std::string&>();
        // Wraps the JSON string's buffer without copying. That buffer outlives this use because it
        // belongs to object, and the decoded result owns its own bytes.
        const QByteArray encoded = QByteArray::fromRawData(text.data(), qsizetype(text.size()));
        // Only the standard alphabet is accepted. Any character outside it aborts decoding instead
        // of being skipped, so corrupt text fails the record.
        auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::Base64Encoding
                                                                   | QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return archiveDecodingFailure(decodingReason::notBase64("payload"));
        record.payload = std::move(decoded.decoded);
    }
    return record;
}

void sortCloudRecordsNewestFirst(std::vector<CloudClipboardRecord>& records)
{
    // Greater-than puts newer records first, and stable_sort keeps equal times in their incoming
    // order.
    std::stable_sort(records.begin(), records.end(), [](const CloudClipboardRecord& a, const CloudClipboardRecord& b) {
        return a.createdAt > b.createdAt;
    });
}

} // namespace kelmar
