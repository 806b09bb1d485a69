// The history index (history.json) and its records, as read from disk at start.
// Properties: the index decodes as the document parsed whole into a JSON tree, each entry
// decoded on its own, does (the same records, or the same error); a decoded index encodes
// to the bytes of the JSON library's own dump of its records, and decodes again to the
// same records; every accepted record's time is a date.

#include "fuzz_support.h"

#include "history/clipboard_record.h"

namespace {

// The index read the plain way: the whole document as a tree, then entry by entry.
kelmar::Expected<std::vector<kelmar::ClipboardRecord>, QString> decodedAsTree(const QByteArray& bytes)
{
    const nlohmann::json parsed = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (parsed.is_discarded())
        return kelmar::unexpected(QStringLiteral("not valid JSON"));
    if (!parsed.is_array())
        return kelmar::unexpected(QStringLiteral("not an array"));
    std::vector<kelmar::ClipboardRecord> records;
    for (const auto& element : parsed) {
        auto record = kelmar::decodeRecord(element);
        if (!record)
            return kelmar::unexpected(record.error().description());
        records.push_back(std::move(*record));
    }
    return records;
}

} // namespace

KELMAR_FUZZ_HARNESS(history_index)
{
    const QByteArray bytes = kelmar::fuzz::inputBytes(data, size);
    const auto records = kelmar::decodeHistoryIndex(bytes);
    const auto reference = decodedAsTree(bytes);
    FUZZ_CHECK(bool(records) == bool(reference));
    if (!records) {
        FUZZ_CHECK(!records.error().description().isEmpty());
        if (reference.error() == QStringLiteral("not valid JSON"))
            FUZZ_CHECK(records.error().description().contains(QStringLiteral("the index is not valid JSON")));
        else if (reference.error() == QStringLiteral("not an array"))
            FUZZ_CHECK(records.error().description().contains(QStringLiteral("the index is not a JSON array")));
        else
            FUZZ_CHECK(records.error().description() == reference.error());
        return 0;
    }
    FUZZ_CHECK(*records == *reference);

    const QByteArray encoded = kelmar::encodeHistoryIndex(*records);
    nlohmann::ordered_json tree = nlohmann::ordered_json::array();
    for (const kelmar::ClipboardRecord& record : *records) {
        FUZZ_CHECK(record.createdAt.toDateTime().isValid());
        tree.push_back(kelmar::encodeRecord(record));
    }
    FUZZ_CHECK(encoded == QByteArray::fromStdString(tree.dump()));

    const auto again = kelmar::decodeHistoryIndex(encoded);
    FUZZ_CHECK(bool(again));
    FUZZ_CHECK(*again == *records);
    return 0;
}
