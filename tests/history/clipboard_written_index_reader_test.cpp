/*
 * Checks that readWrittenHistoryIndex reads the layout encodeHistoryIndex writes exactly as the
 * general readers do, and declines everything else. Records built by writtenIndexRecord are
 * encoded and read back two ways: by readWrittenHistoryIndex, and by readIndexAsTree, which parses
 * a whole nlohmann::json tree and decodes it element by element with decodeRecord. Both results
 * must equal the originals. For valid JSON in another layout, and for damaged input,
 * readWrittenHistoryIndex returns nullopt; decodeHistoryIndex still reads the first kind and names
 * the fault in the second. Previews that readWrittenHistoryIndex reads must stay correct after its
 * input buffer is destroyed.
 */
#include "history/clipboard_written_index_reader.h"

#include "history/clipboard_record.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;

// Builds a text record with a new random id on each call, so records built from the same arguments
// still differ. By default it has no data file and no source app, is unpinned, and has a fixed
// creation time.
ClipboardRecord writtenIndexRecord(const QString& preview, std::optional<QString> dataFile = std::nullopt,
                           std::optional<QString> sourceApp = std::nullopt, double createdAt = 787654321.125)
{
    return ClipboardRecord{QUuid::createUuid(), ClipboardKind::text, preview, Timestamp{createdAt},
                           std::move(dataFile), false, std::move(sourceApp)};
}

// The index read the general way: the whole document as a tree, then record by record.
std::optional<std::vector<ClipboardRecord>> readIndexAsTree(const QByteArray& bytes)
{
    // With a null callback and exceptions turned off, invalid JSON yields a discarded value
    // instead of throwing, and that value becomes nullopt below.
    const auto parsed = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    // Only a top-level array counts as an index; an object or a scalar is refused.
    if (parsed.is_discarded() || !parsed.is_array())
        return std::nullopt;
    std::vector<ClipboardRecord> records;
    for (const auto& element : parsed) {
        auto record = decodeRecord(element);
        // One element that cannot be decoded fails the whole index; it is not skipped.
        if (!record)
            return std::nullopt;
        records.push_back(std::move(*record));
    }
    return records;
}

// Encodes the empty prefix, the first record alone and all records, so the empty array, a single
// element and the separators between elements are all exercised.
TEST(WrittenHistoryIndex, ReadsWhatTheWriterWritesAsTheGeneralReaderDoes)
{
    // The bullet and multiplication sign are non-ASCII. This record is later turned into a pinned
    // image with a data file.
    ClipboardRecord pinnedImage = writtenIndexRecord(u"Copied image \u2022 640 \u00D7 480"_s, u"A.png"_s);
    pinnedImage.kind = ClipboardKind::image;
    pinnedImage.isPinned = true;
    // A creation time of exactly zero, together with a source app and a rich-text kind.
    ClipboardRecord rich = writtenIndexRecord(u"rich"_s, u"B.rtf"_s, u"Text Editor"_s, 0);
    rich.kind = ClipboardKind::richText;
    // The previews include every character a JSON writer must escape, a leading NUL, a byte-order
    // mark in mid-text, a character outside the basic plane and an empty text. The times are
    // negative, a whole second, a tiny fraction and zero, each of which a number writer could
    // format differently.
    const std::vector<ClipboardRecord> records{
        writtenIndexRecord(u"plain words"_s, u"C.txt"_s),
        writtenIndexRecord(u"quote \" backslash \\ tab \t newline \n return \r feed \f back \b unit \u001F del \u007F"_s),
        writtenIndexRecord(QString(QChar(0)) + u"after a nul"_s),
        writtenIndexRecord(u"a zero-width no-break space \uFEFF, \u00E9\u4E16\U0001F600"_s),
        writtenIndexRecord(u""_s, std::nullopt, u"org.example.App"_s),
        writtenIndexRecord(u"an early date"_s, std::nullopt, std::nullopt, -63113904000.0),
        writtenIndexRecord(u"a whole second"_s, std::nullopt, std::nullopt, 788918400.0),
        writtenIndexRecord(u"a small fraction"_s, std::nullopt, std::nullopt, 0.000075),
        pinnedImage,
        rich};
    for (size_t count : {size_t(0), size_t(1), records.size()}) {
        SCOPED_TRACE(count);
        // count is at most records.size(), so the end iterator stays in range; the cast keeps the
        // iterator arithmetic signed.
        const std::vector<ClipboardRecord> some(records.begin(), records.begin() + static_cast<long>(count));
        const QByteArray written = encodeHistoryIndex(some);
        const auto read = readWrittenHistoryIndex(written);
        // On failure, prints the written bytes so the layout that was refused can be seen.
        ASSERT_TRUE(read.has_value()) << written.toStdString();
        EXPECT_EQ(*read, some);
        // The tree reader must agree with readWrittenHistoryIndex on every prefix.
        EXPECT_EQ(readIndexAsTree(written), some);
    }
}

// Previews read from an index stay its bytes until read: they read as the texts written,
// compare and hash as those texts do, are written back byte for byte, and keep what they
// need when the index's buffer is gone.
TEST(WrittenHistoryIndex, PreviewsReadLaterAreTheTextsWrittenAndOutliveTheIndexBuffer)
{
    // The last preview begins with a byte-order mark, which decoding drops. The loop therefore
    // skips the text comparisons for that record.
    const std::vector<ClipboardRecord> records{
        writtenIndexRecord(u"plain words"_s),
        writtenIndexRecord(u"escapes \" \\ \t and \u0001"_s),
        writtenIndexRecord(u"\u00E9\u4E16\U0001F600 and a mark \uFEFF inside"_s),
        writtenIndexRecord(u""_s),
        writtenIndexRecord(u"\uFEFFa leading byte-order mark"_s),
    };
    std::optional<std::vector<ClipboardRecord>> read;
    QByteArray written = encodeHistoryIndex(records);
    {
        // A deep copy held in its own scope. It is destroyed once reading is done, so a preview
        // still pointing into it would dangle, and the checks below would show it.
        const QByteArray buffer(written.constData(), written.size()); // the only owner of these bytes
        read = readWrittenHistoryIndex(buffer);
    }
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const ClipboardRecordPreview& preview = (*read)[i].preview;
        SCOPED_TRACE(preview.text().toStdString());
        // Decoding drops a leading byte-order mark; the bytes kept are always the text's.
        EXPECT_EQ(preview.utf8(), preview.text().toUtf8());
        // The last record's text no longer equals what was written, so only the byte check above
        // applies to it.
        if (i + 1 == records.size())
            continue;
        EXPECT_EQ(preview.text(), records[i].preview.text());
        EXPECT_EQ(preview, records[i].preview);
        // The hash is compared with a preview built from plain text, not from index bytes, so both
        // kinds of preview must hash alike.
        EXPECT_EQ(qHash(preview), qHash(ClipboardRecordPreview(records[i].preview.text())));
    }
    // The previews read as they stand share one batch, which knows how many it made (a
    // text with escapes, or none, is held on its own); a copy of its own says the same
    // and shares nothing.
    const void* batch = (*read)[0].preview.batch();
    ASSERT_NE(batch, nullptr);
    std::size_t inBatch = 0;
    for (const ClipboardRecord& record : *read) {
        // ownCopy detaches from the batch, yet must still compare and hash equal to the batched
        // preview.
        const ClipboardRecordPreview own = record.preview.ownCopy();
        // Every preview either shares the first preview's batch or has none; no second batch
        // appears.
        EXPECT_TRUE(record.preview.batch() == batch || record.preview.batch() == nullptr);
        inBatch += record.preview.batch() == batch ? 1 : 0;
        EXPECT_EQ(own.batch(), nullptr);
        EXPECT_EQ(own, record.preview);
        EXPECT_EQ(own.text(), record.preview.text());
        EXPECT_EQ(qHash(own), qHash(record.preview));
    }
    // batchSize must equal the number of previews found sharing the batch.
    EXPECT_EQ(ClipboardRecordPreview::batchSize(batch), inBatch);
    // Drops the record whose text changed. The rest, still holding their read bytes, must encode
    // to exactly the bytes the originals encode to.
    read->pop_back();
    std::vector<ClipboardRecord> writtenBack(records.begin(), records.end() - 1);
    EXPECT_EQ(encodeHistoryIndex(*read), encodeHistoryIndex(writtenBack));
}

// Valid JSON in another layout is left to the general reader, which still reads it.
TEST(WrittenHistoryIndex, LeavesOtherLayoutsToTheGeneralReader)
{
    // The fields every index below shares. Each index then differs from the writer's layout in one
    // way only.
    const QByteArray record = R"("id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","kind":"text","preview":"p","createdAt":1)";
    for (const QByteArray& index : std::vector<QByteArray>{
             "[{" + record + R"(,"isPinned":false} ])",                          // white space
             R"([{"kind":"text","id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","preview":"p","createdAt":1,"isPinned":false}])",
             "[{" + record + R"(,"dataFile":null,"isPinned":false}])",          // null for absent
             "[{" + record + R"(,"isPinned":false,"extra":1}])",                // a key it does not know
             R"([{"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","kind":"text","preview":"\u00e9\/","createdAt":1,"isPinned":false}])",
             R"([{"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","kind":"text","preview":"\ud83d\ude00","createdAt":1,"isPinned":false}])",
         }) {
        SCOPED_TRACE(index.toStdString());
        // readWrittenHistoryIndex declines these rather than misreading them.
        EXPECT_FALSE(readWrittenHistoryIndex(index).has_value());
        const auto general = decodeHistoryIndex(index);
        ASSERT_TRUE(general.hasValue()) << general.error().description().toStdString();
        // The general reader's result must match the tree reader's.
        EXPECT_EQ(general.value(), readIndexAsTree(index).value());
    }
}

// Damage in the written layout is not read past: the general reader reports it.
TEST(WrittenHistoryIndex, RefusesDamageAndTheGeneralReaderNamesIt)
{
    // Wraps a raw preview token and a raw createdAt token in an otherwise well-formed one-record
    // index.
    const auto withPreview = [](const QByteArray& preview, const QByteArray& createdAt = "1") {
        return R"([{"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","kind":"text","preview":)" + preview +
               R"(,"createdAt":)" + createdAt + R"(,"isPinned":false}])";
    };
    struct Case {
        const char* what;
        QByteArray index;
        const char* error;
    };
    // The first four cases put malformed UTF-8 inside the preview string. Next come faults in
    // string and number grammar, then type and range faults, which the general reader names by
    // field, and finally faults in the framing of the whole document.
    for (const Case& each : {
             Case{"an overlong form", withPreview("\"\xC0\xAF\""), "the index is not valid JSON"},
             Case{"an encoded surrogate", withPreview("\"\xED\xA0\x80\""), "the index is not valid JSON"},
             Case{"beyond U+10FFFF", withPreview("\"\xF4\x90\x80\x80\""), "the index is not valid JSON"},
             Case{"a sequence cut short", withPreview("\"\xE4\xB8\""), "the index is not valid JSON"},
             Case{"a raw control character", withPreview("\"a\nb\""), "the index is not valid JSON"},
             Case{"an unknown escape", withPreview(R"("\q")"), "the index is not valid JSON"},
             Case{"a string left open", withPreview("\"open"), "the index is not valid JSON"},
             Case{"a number with a bare point", withPreview("\"p\"", "1."), "the index is not valid JSON"},
             Case{"a leading zero", withPreview("\"p\"", "01"), "the index is not valid JSON"},
             Case{"a date past the year 9999", withPreview("\"p\"", "1e300"), "createdAt"},
             Case{"a preview that is a number", withPreview("5"), "preview"},
             Case{"bytes after the array", withPreview("\"p\"") + "x", "the index is not valid JSON"},
             Case{"a truncated index", withPreview("\"p\"").chopped(2), "the index is not valid JSON"},
         }) {
        SCOPED_TRACE(each.what);
        // The two readers must both refuse each case.
        EXPECT_FALSE(readWrittenHistoryIndex(each.index).has_value());
        const auto general = decodeHistoryIndex(each.index);
        ASSERT_FALSE(general.hasValue());
        // The error text must contain the expected phrase: either the general invalid-JSON message
        // or the name of the offending field.
        EXPECT_TRUE(general.error().description().contains(QLatin1String(each.error)))
            << general.error().description().toStdString();
    }
}

} // namespace
} // namespace kelmar
