/*
 * Checks that encodeHistoryIndex writes exactly the bytes of an ordered_json array of encodeRecord
 * results, dumped compactly, for records chosen to have awkward strings and numbers. It also
 * checks that decodeHistoryIndex rejects an index holding an out-of-range time and reads back the
 * rest.
 */
#include "history/clipboard_record.h"

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;

// The index is written without a JSON tree; its bytes must equal the record encoding's.
TEST(HistoryIndexEncoding, EqualsTheRecordEncodingByteForByte)
{
    const QUuid id = QUuid::fromString(u"6F9619FF-8B86-D011-B42D-00C04FC964FF"_s);
    // Every code unit from 0 to 0x1F, all 32 control characters that JSON has to escape.
    QString controls;
    for (char16_t c = 0; c < 0x20; ++c)
        controls.append(QChar(c));
    // The rows cover quotes, a backslash, a slash, a tab, control characters, a non-BMP emoji,
    // U+2028, a lone surrogate, empty strings next to nullopt, and negative, tiny, huge and
    // inexact timestamps.
    const std::vector<ClipboardRecord> records = {
        {id, ClipboardKind::text, u"plain"_s, Timestamp{725846400.0}, std::nullopt, false, std::nullopt},
        {id, ClipboardKind::richText, u"quote \" backslash \\ slash / tab\t"_s, Timestamp{787654321.125},
         u"6F9619FF-8B86-D011-B42D-00C04FC964FF.rtf"_s, true, u"Text \"Editor\""_s},
        {id, ClipboardKind::image, controls + u"\u007F é 😀 \u2028"_s, Timestamp{-1.5e-7}, u""_s, false, u""_s},
        {id, ClipboardKind::text, QString(QChar(0xD800)) + u"lone surrogate"_s, Timestamp{1e21}, std::nullopt,
         true, std::nullopt},
        {id, ClipboardKind::text, QString(), Timestamp{0.1}, std::nullopt, false, std::nullopt},
    };
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& record : records)
        array.push_back(encodeRecord(record));
    // Indent -1 writes no spaces or newlines, ensure_ascii false keeps non-ASCII text as UTF-8,
    // and replace substitutes U+FFFD for invalid UTF-8 instead of throwing.
    const std::string expected = array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

    EXPECT_EQ(encodeHistoryIndex(records).toStdString(), expected);
    // An empty history still gives a bracket pair with nothing between.
    EXPECT_EQ(encodeHistoryIndex({}).toStdString(), "[]");
    // 1e21 seconds lies beyond the year 9999: written like any number, refused when read.
    EXPECT_FALSE(decodeHistoryIndex(encodeHistoryIndex(records)));
    std::vector<ClipboardRecord> readable = records;
    // Index 3 is the record with the 1e21 timestamp, so the four records left should all decode.
    readable.erase(readable.begin() + 3);
    const auto decoded = decodeHistoryIndex(encodeHistoryIndex(readable));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), readable.size());
    // Record 1 sits before the erased slot, so it keeps its index; its escaped strings, fractional
    // time, data file, pin and source must all survive the round trip.
    EXPECT_EQ((*decoded)[1], records[1]);
}

} // namespace
} // namespace kelmar
