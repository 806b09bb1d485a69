/*
 * Turns a clipboard backup document to and from compact JSON and checks it. encoded writes each
 * record through encodeCloudRecord and the tombstones as sorted UUID text. decode parses
 * leniently, insists on all three keys, and hands each record element to decodeCloudRecord. It
 * stops at the first error and returns that record's error unchanged. decode checks only
 * structure, so callers run isValid on the result before trusting version, size or identifier
 * uniqueness.
 */
#include "history/cloud_clipboard_archive.h"

#include "history/clipboard_decoding_reason.h"
#include "platform/message_format.h"
#include "platform/uuid_text.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace kelmar {
namespace {

using json = nlohmann::json;

// An integral JSON number that fits an int; a fraction or an overflow is no version.
std::optional<int> integerValue(const json& value)
{
    // Example: 1.0 gives 1, while 1.5, 3e9 and an unsigned 2147483648 give nothing.
    constexpr int lowest = std::numeric_limits<int>::min();
    constexpr int highest = std::numeric_limits<int>::max();
    if (value.is_number_unsigned()) {
        const auto number = value.get<json::number_unsigned_t>();
        return number <= json::number_unsigned_t(highest) ? std::optional<int>(int(number)) : std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto number = value.get<json::number_integer_t>();
        return number >= lowest && number <= highest ? std::optional<int>(int(number)) : std::nullopt;
    }
    // A float is accepted only if it is whole and within range, so a version written as 1.0 still
    // reads as 1.
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (number >= lowest && number <= highest && std::trunc(number) == number)
            return int(number);
    }
    return std::nullopt;
}

} // namespace

QByteArray CloudClipboardArchive::encoded() const
{
    nlohmann::ordered_json document;
    document["version"] = version;
    nlohmann::ordered_json recordArray = nlohmann::ordered_json::array();
    for (const auto& record : records)
        recordArray.push_back(encodeCloudRecord(record));
    document["records"] = std::move(recordArray);

    QStringList deleted;
    deleted.reserve(deletedIDs.size());
    for (const QUuid& id : deletedIDs)
        deleted.append(uuidText(id));
    // QSet iteration order is unspecified, so sorting the text is what makes two equal archives
    // produce identical bytes.
    deleted.sort();
    nlohmann::ordered_json deletedArray = nlohmann::ordered_json::array();
    for (const QString& text : deleted)
        deletedArray.push_back(text.toStdString());
    document["deletedIDs"] = std::move(deletedArray);
    // The dump has no indentation and keeps non-ASCII as UTF-8. Invalid UTF-8 in a string is
    // replaced rather than throwing.
    return QByteArray::fromStdString(document.dump(-1, ' ', false, json::error_handler_t::replace));
}

Expected<CloudClipboardArchive, CloudClipboardArchiveDecodingError> CloudClipboardArchive::decode(const QByteArray& bytes)
{
    // With exceptions off, a parse error yields a discarded value instead of throwing.
    const json parsed = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (parsed.is_discarded())
        return archiveDecodingFailure(KELMAR_MESSAGE("it is not valid JSON"));
    if (!parsed.is_object())
        return archiveDecodingFailure(KELMAR_MESSAGE("it is not a JSON object"));
    // Every required key is checked before any value's type, so a missing key is reported first.
    for (const char* key : {"version", "records", "deletedIDs"})
        if (!parsed.contains(key))
            return archiveDecodingFailure(decodingReason::missingKey(key));

    CloudClipboardArchive archive;
    const auto version = integerValue(parsed["version"]);
    if (!version)
        return archiveDecodingFailure(decodingReason::notInteger("version"));
    archive.version = *version;

    const json& records = parsed["records"];
    if (!records.is_array())
        return archiveDecodingFailure(decodingReason::notArray("records"));
    archive.records.reserve(records.size());
    for (const auto& element : records) {
        auto record = decodeCloudRecord(element);
        // One bad record rejects the whole document, and its own error detail is passed through.
        if (!record)
            return unexpected(record.error());
        archive.records.push_back(std::move(record.value()));
    }

    const json& deleted = parsed["deletedIDs"];
    if (!deleted.is_array())
        return archiveDecodingFailure(decodingReason::notArray("deletedIDs"));
    archive.deletedIDs.reserve(qsizetype(deleted.size()));
    for (const auto& element : deleted) {
        const auto uuid = element.is_string() ? parseUuidText(QString::fromStdString(element.get<std::string>()))
                                              : std::nullopt;
        if (!uuid)
            return archiveDecodingFailure(decodingReason::holdsNonUuid("deletedIDs"));
        // A repeated identifier collapses in the set rather than failing.
        archive.deletedIDs.insert(*uuid);
    }
    return archive;
}

bool CloudClipboardArchive::isValid() const
{
    if (version != currentVersion || records.size() > std::size_t(maximumRecordCount))
        return false;
    // Counts distinct identifiers. Example: ids A, B, A make a set of 2 against 3 records, which
    // gives false.
    QSet<QUuid> ids;
    ids.reserve(qsizetype(records.size()));
    for (const auto& record : records)
        ids.insert(record.id);
    return std::size_t(ids.size()) == records.size();
}

} // namespace kelmar
