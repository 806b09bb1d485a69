// The history index (history.json) and its records, as read from disk at start.
// Properties: a decoded index encodes to the bytes of the JSON library's own dump of its
// records, and decodes again to the same records; every accepted record's time is a date.

#include "fuzz_support.h"

#include "history/clipboard_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = kelmar::fuzz::inputBytes(data, size);
    const auto records = kelmar::decodeHistoryIndex(bytes);
    if (!records) {
        FUZZ_CHECK(!records.error().description().isEmpty());
        return 0;
    }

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
