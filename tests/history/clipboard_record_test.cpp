/*
 * Tests the table of clipboard kinds and their traits, the JSON form of a ClipboardRecord, and the
 * history index that holds a list of records. It covers the exact key order written, round trips,
 * records of unknown kinds kept whole, and the errors reported for malformed input. It also checks
 * equality and hashing, previews localized through a global translator with bidirectional
 * isolates, and the creation-time range that both this decoder and the cloud backup decoder
 * enforce. Most cases start from sampleRecord. Tests that install a translator reset it to nullptr
 * at the end so later tests read untranslated text.
 */
#include "history/clipboard_record.h"
#include "history/cloud_clipboard_archive.h"

#include "platform/localized_text.h"
#include "platform/uuid_text.h"
#include "support/qstring_printer.h"

#include <QSet>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kelmar {
namespace {

using json = nlohmann::json;
using namespace Qt::Literals::StringLiterals;

// Every field is set, including both optional ones, so round trips and equality checks exercise
// all of them. The data file name is the identifier plus ".rtf", matching the rich-text kind.
ClipboardRecord sampleRecord()
{
    return ClipboardRecord{QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF")),
                           ClipboardKind::richText,
                           QStringLiteral("Hello world"),
                           Timestamp{787654321.125},
                           QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF.rtf"),
                           true,
                           QStringLiteral("Text Editor")};
}

TEST(ClipboardKind, RawValuesTitlesIconsAndExtensions)
{
    struct Row {
        ClipboardKind kind;
        const char *raw, *title, *icon, *extension;
    };
    for (const Row& row : {Row{ClipboardKind::text, "text", "Text", "text.alignleft", "txt"},
                           Row{ClipboardKind::richText, "richText", "Word / Rich Text", "doc.richtext.fill", "rtf"},
                           Row{ClipboardKind::image, "image", "Image", "photo.fill", "png"}}) {
        // Raw values, titles, icons and extensions are exact strings. The parse back on the last
        // line makes each raw value round trip.
        EXPECT_EQ(rawValue(row.kind), row.raw);
        EXPECT_EQ(title(row.kind), row.title);
        EXPECT_EQ(icon(row.kind), row.icon);
        EXPECT_EQ(payloadExtension(row.kind), row.extension);
        EXPECT_EQ(clipboardKindFromRawValue(row.raw), row.kind);
    }
    // Raw values are case-sensitive and must match in full, so a wrong case, an empty string or an
    // abbreviation is refused.
    for (const char* bad : {"Text", "richtext", "RichText", "", "img"})
        EXPECT_FALSE(clipboardKindFromRawValue(bad)) << bad;
}

TEST(ClipboardKind, EveryKindHasOneRowOfTraits)
{
    struct Row {
        ClipboardKind kind;
        bool isText, isImage;
        ClipboardStorageGroup group;
        ClipboardKindLook look;
        const char *badge, *badgeSymbol;
    };
    // Rows are in the declaration order of allClipboardKinds. Only this table lists the
    // unsupported kind, which the kind/raw-value table above does not.
    const Row rows[] = {
        {ClipboardKind::text, true, false, ClipboardStorageGroup::text, ClipboardKindLook::textLines, "Text",
         "text.alignleft"},
        {ClipboardKind::richText, true, false, ClipboardStorageGroup::richText, ClipboardKindLook::textLines,
         "Rich Text", "text.alignleft"},
        {ClipboardKind::image, false, true, ClipboardStorageGroup::images, ClipboardKindLook::picture, "Image",
         "photo"},
        {ClipboardKind::unsupported, false, false, ClipboardStorageGroup::other, ClipboardKindLook::textLines,
         "Unsupported item", "questionmark.circle"},
    };
    // A kind added without a row here fails at once instead of going unchecked.
    ASSERT_EQ(std::size(rows), clipboardKindCount);
    QSet<std::size_t> indexes;
    for (std::size_t i = 0; i < clipboardKindCount; ++i) {
        const Row& row = rows[i];
        const ClipboardKindTraits& traits = kindTraits(row.kind);
        EXPECT_EQ(allClipboardKinds[i], row.kind);
        EXPECT_EQ(traits.kind, row.kind);
        // kindIndex must equal the kind's position in allClipboardKinds, and the set below proves
        // that no two kinds share an index.
        EXPECT_EQ(kindIndex(row.kind), i);
        indexes.insert(kindIndex(row.kind));
        EXPECT_EQ(isTextKind(row.kind), row.isText) << row.badge;
        EXPECT_EQ(isImageKind(row.kind), row.isImage) << row.badge;
        EXPECT_EQ(traits.storageGroup, row.group) << row.badge;
        EXPECT_EQ(traits.look, row.look) << row.badge;
        EXPECT_EQ(traits.badgeTitle, QString::fromUtf8(row.badge));
        EXPECT_STREQ(traits.badgeSymbol, row.badgeSymbol);
    }
    EXPECT_EQ(static_cast<std::size_t>(indexes.size()), clipboardKindCount);

    // Payload file names are told apart by their extension's first letter.
    QSet<QChar> firstLetters;
    int written = 0;
    for (const ClipboardKind kind : allClipboardKinds) {
        // The unsupported kind is never captured, so it writes no payload file and has no
        // extension to check.
        if (!isCapturedKind(kind))
            continue;
        ++written;
        firstLetters.insert(payloadExtension(kind).front());
    }
    // If two captured kinds shared a first letter, the set would be smaller than the count. The
    // payload name key comes from that letter, so the kind of a payload file could no longer be
    // told from its name.
    EXPECT_EQ(firstLetters.size(), written);
}

TEST(ClipboardRecord, EncodesKeysInOrderAndRoundTrips)
{
    const ClipboardRecord record = sampleRecord();
    const auto encoded = encodeRecord(record);
    // The keys must appear in this fixed order. The createdAt value has a fraction of one eighth,
    // which a double holds exactly, so the dump prints it unchanged.
    EXPECT_EQ(encoded.dump(),
              R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","kind":"richText","preview":"Hello world",)"
              R"("createdAt":787654321.125,"dataFile":"6F9619FF-8B86-D011-B42D-00C04FC964FF.rtf",)"
              R"("isPinned":true,"sourceApp":"Text Editor"})");
    // Parsing the dumped text, rather than reusing the json object, makes the decoder read the
    // record as it would from disk.
    const auto decoded = decodeRecord(json::parse(encoded.dump()));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded.value(), record);
}

TEST(ClipboardRecord, OptionalsAreLeftOutAndNullReadsAsAbsent)
{
    ClipboardRecord record = sampleRecord();
    record.dataFile.reset();
    record.sourceApp.reset();
    const auto encoded = encodeRecord(record);
    // Seven keys minus the two absent optionals leaves 5: an absent optional is left out, not
    // written as null.
    EXPECT_EQ(encoded.size(), 5u);
    EXPECT_EQ(decodeRecord(json::parse(encoded.dump())).value(), record);

    json withNull = json::parse(encoded.dump());
    // A null optional reads the same as a missing one, and an unknown key is ignored rather than
    // refused.
    withNull["dataFile"] = nullptr;
    withNull["unknownKey"] = 5;
    EXPECT_EQ(decodeRecord(withNull).value(), record);
}

TEST(ClipboardRecord, MalformedInputsFailToDecode)
{
    const json good = json::parse(encodeRecord(sampleRecord()).dump());
    // Both helpers copy the good record, so each case differs from it in exactly one key.
    const auto with = [&](const char* key, json value) {
        json copy = good;
        copy[key] = std::move(value);
        return copy;
    };
    const auto without = [&](const char* key) {
        json copy = good;
        copy.erase(key);
        return copy;
    };
    const std::vector<std::pair<const char*, json>> cases = {
        {"missing isPinned", without("isPinned")},
        {"missing id", without("id")},
        {"missing kind", without("kind")},
        {"missing preview", without("preview")},
        {"missing createdAt", without("createdAt")},
        {"kind as number", with("kind", 3)},
        {"kind as null", with("kind", nullptr)},
        {"malformed uuid", with("id", "not-a-uuid")},
        {"uuid with braces", with("id", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}")},
        {"createdAt as text", with("createdAt", "2024")},
        {"isPinned as number", with("isPinned", 1)},
        {"preview as number", with("preview", 3)},
        {"dataFile as number", with("dataFile", 3)},
        {"sourceApp as bool", with("sourceApp", true)},
        {"array", json::array()},
    };
    // The cases cover a missing required key, a value of the wrong JSON type, an identifier in a
    // form the decoder refuses, and input that is not an object.
    for (const auto& [name, input] : cases) {
        const auto result = decodeRecord(input);
        EXPECT_FALSE(result) << name;
        if (!result) {
            // Every error description, whatever the cause, ends with a full stop.
            EXPECT_TRUE(result.error().description().endsWith('.')) << name;
        }
    }
}

// An index a later version wrote opens here: a record of a kind this version does not
// know is kept whole, every field and key of its own, and written back as it was.
TEST(ClipboardRecord, ARecordOfAnUnknownKindSurvivesARewrite)
{
    const ClipboardRecord known = sampleRecord();
    const json later = json::parse(R"({"id":"6F9619FF-8B86-D011-B42D-000000000003","kind":"video",)"
                                   R"("preview":"holiday.mp4","createdAt":5.5,"dataFile":"6F9619FF-8B86-D011-B42D-000000000003.mp4",)"
                                   R"("isPinned":false,"duration":12.5,"frames":{"width":640,"height":480}})");
    // "Text", "richtext" and "" count as unknown kinds too, because raw values are matched
    // exactly.
    for (const char* kind : {"video", "Text", "richtext", ""}) {
        SCOPED_TRACE(kind);
        json given = later;
        given["kind"] = kind;
        // The expected index holds the known record followed by the given record exactly as
        // written.
        const json index = json::array({json::parse(encodeRecord(known).dump()), given});
        // Both readers: the one for the layout this program writes, and the general one.
        for (const QByteArray& bytes : {encodeHistoryIndex({known}).chopped(1) + ',' + QByteArray::fromStdString(given.dump()) + ']',
                                        QByteArray::fromStdString(index.dump(1))}) {
            const auto decoded = decodeHistoryIndex(bytes);
            ASSERT_TRUE(decoded) << decoded.error().description().toStdString();
            ASSERT_EQ(decoded->size(), 2u);
            EXPECT_EQ((*decoded)[0], known);
            const ClipboardRecord& kept = (*decoded)[1];
            // An unknown kind decodes as unsupported. Its data file and every unknown key are kept
            // for the rewrite, while the preview shows the generic title.
            EXPECT_EQ(kept.kind, ClipboardKind::unsupported);
            EXPECT_EQ(kept.dataFile, QStringLiteral("6F9619FF-8B86-D011-B42D-000000000003.mp4"));
            EXPECT_EQ(kept.localizedPreview(), QStringLiteral("Unsupported item"));

            const QByteArray rewritten = encodeHistoryIndex(*decoded);
            // Parsed as JSON, the rewrite equals the input, so no key of the unknown record is
            // lost or changed.
            EXPECT_EQ(json::parse(rewritten.toStdString()), index);
            // The rewritten bytes must equal what the JSON library dumps for them with key order
            // kept, so the encoder writes compact JSON in that order.
            EXPECT_EQ(rewritten.toStdString(), nlohmann::ordered_json::parse(rewritten.toStdString()).dump())
                << "as the JSON library writes it";
            EXPECT_EQ(decodeHistoryIndex(rewritten).value(), *decoded);
        }
    }
}

TEST(ClipboardRecord, OneMalformedRecordFailsTheWholeIndex)
{
    const ClipboardRecord record = sampleRecord();
    // The index holds the same record twice, so duplicate records are accepted.
    const QByteArray index = encodeHistoryIndex({record, record});
    EXPECT_EQ(decodeHistoryIndex(index).value().size(), 2u);

    json parsed = json::parse(index.toStdString());
    parsed[1].erase("isPinned");
    // One record lacking a required key fails the whole index; no partial list is returned.
    EXPECT_FALSE(decodeHistoryIndex(QByteArray::fromStdString(parsed.dump())));
    // An object, truncated JSON and an empty array show the outer rules: only a complete array
    // decodes, and an empty one gives zero records.
    EXPECT_FALSE(decodeHistoryIndex("{}"));
    EXPECT_FALSE(decodeHistoryIndex("[1,"));
    EXPECT_EQ(decodeHistoryIndex("[]").value().size(), 0u);
}

// The index is read as a stream, yet judged as the whole document parsed first would be.
TEST(ClipboardRecord, IndexErrorsAreThoseOfTheWholeDocument)
{
    const QString id = u"6F9619FF-8B86-D011-B42D-00C04FC964FF"_s;
    // good is a minimal valid record without optional keys, reused by the cases that need a valid
    // entry.
    const QString good = u"{\"id\":\"%1\",\"kind\":\"text\",\"preview\":\"p\",\"createdAt\":1,\"isPinned\":false}"_s.arg(id);
    const QString prefix = u"The clipboard history could not be read because a record is malformed: "_s;
    const struct {
        const char* name;
        QString index;
        QString error; // empty: decodes to one record
    } cases[] = {
        {"a later duplicate key wins", u"[{\"id\":\"x\",\"id\":\"%1\",\"kind\":\"text\",\"preview\":\"p\",\"createdAt\":1,\"isPinned\":1,\"isPinned\":true}]"_s.arg(id), {}},
        {"an earlier good value is overridden", u"[{\"id\":\"%1\",\"id\":2,\"kind\":\"text\",\"preview\":\"p\",\"createdAt\":1,\"isPinned\":true}]"_s.arg(id), u"\u201Cid\u201D is not a UUID"_s},
        {"nested values of other keys", u"[{\"x\":{\"id\":1,\"kind\":[2,{\"isPinned\":3}]},\"id\":\"%1\",\"kind\":\"text\",\"preview\":\"p\",\"createdAt\":1,\"isPinned\":false}]"_s.arg(id), {}},
        {"an object where a string belongs", u"[{\"id\":\"%1\",\"kind\":\"text\",\"preview\":{\"a\":\"b\"},\"createdAt\":1,\"isPinned\":false}]"_s.arg(id), u"\u201Cpreview\u201D is not a string"_s},
        {"null dataFile", u"[{\"id\":\"%1\",\"kind\":\"text\",\"preview\":\"p\",\"createdAt\":1,\"isPinned\":false,\"dataFile\":null}]"_s.arg(id), {}},
        {"invalid JSON after a malformed record", u"[{\"kind\":\"text\"},"_s, u"the index is not valid JSON"_s},
        {"trailing text", u"[]x"_s, u"the index is not valid JSON"_s},
        {"an object holding records", u"{\"records\":[%1]}"_s.arg(good), u"the index is not a JSON array"_s},
        {"a number", u"42"_s, u"the index is not a JSON array"_s},
        {"an entry that is a list", u"[%1,[%1]]"_s.arg(good), u"a record is not a JSON object"_s},
        {"the first malformed entry is named", u"[%1,{\"id\":1},null]"_s.arg(good), u"the key \u201Ckind\u201D is missing"_s},
        {"null where an entry belongs", u"[null,{\"id\":1}]"_s, u"a record is not a JSON object"_s},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const auto decoded = decodeHistoryIndex(each.index.toUtf8());
        // An empty error means success, with a single record carrying the sample identifier.
        if (each.error.isEmpty()) {
            ASSERT_TRUE(decoded) << decoded.error().description().toStdString();
            ASSERT_EQ(decoded->size(), 1u);
            EXPECT_EQ(uuidText(decoded->front().id), id);
            continue;
        }
        ASSERT_FALSE(decoded);
        // Every error is the fixed prefix, then the case's detail, then a full stop.
        EXPECT_EQ(decoded.error().description(), prefix + each.error + u"."_s);
    }
}

TEST(ClipboardRecord, EqualityAndHashCoverEveryField)
{
    const ClipboardRecord record = sampleRecord();
    ClipboardRecord later = record;
    // One second later is the only difference, and it must change both equality and the hash.
    later.createdAt = record.createdAt.addingSeconds(1);
    EXPECT_NE(record, later);
    EXPECT_NE(qHash(record), qHash(later));
    EXPECT_EQ(record, sampleRecord());
    EXPECT_EQ(qHash(record), qHash(sampleRecord()));

    ClipboardRecord noSource = record;
    noSource.sourceApp.reset();
    ClipboardRecord emptySource = record;
    emptySource.sourceApp = QString();
    // An absent source app and an empty one are different values.
    EXPECT_NE(noSource, emptySource);
    QSet<ClipboardRecord> set{record, later, noSource, emptySource, sampleRecord()};
    // Five records go in, but the last equals the first, leaving 4. This only holds if the hash
    // agrees with equality.
    EXPECT_EQ(set.size(), 4);
}

// Translates only the two keys the tests use and returns any other key unchanged, so untouched
// strings stay visible.
QString pretendGerman(const QString& key)
{
    if (key == "Copied image")
        return QStringLiteral("Kopiertes Bild");
    if (key == "Text")
        return QStringLiteral("Text (de)");
    return key;
}

TEST(ClipboardRecord, LocalizedPreviewRules)
{
    installInterfaceTranslator(&pretendGerman);
    ClipboardRecord image = sampleRecord();
    image.kind = ClipboardKind::image;
    image.preview = QString::fromUtf8("Copied image • 640 × 480");
    // An image preview starting with the untranslated title has only that title translated. The
    // rest goes after it inside a left-to-right isolate (U+2066 to U+2069).
    EXPECT_EQ(image.localizedPreview(),
              QString::fromUtf8("Kopiertes Bild\u2066 • 640 × 480\u2069"));
    image.preview = {};
    // An empty image preview shows the translated title alone.
    EXPECT_EQ(image.localizedPreview(), "Kopiertes Bild");
    image.preview = "Screenshot";
    // A preview that does not begin with the title, such as a screenshot name, is shown as stored.
    EXPECT_EQ(image.localizedPreview(), "Screenshot");

    ClipboardRecord text = sampleRecord();
    text.kind = ClipboardKind::text;
    text.preview = {};
    // A text item with no preview shows its kind's translated title.
    EXPECT_EQ(text.localizedPreview(), "Text (de)");
    text.preview = "Copied image";
    // Only image previews have the title replaced, so text that merely reads like the title stays
    // untranslated.
    EXPECT_EQ(text.localizedPreview(), "Copied image");
    // The translator is global, so it is cleared before the next test runs.
    installInterfaceTranslator(nullptr);
}

QString pretendArabic(const QString& key)
{
    return key == "Copied image" ? QString::fromUtf8("صورة منسوخة") : key;
}

// The separator of an image's preview belongs with the size, in the span isolated from
// the translated title: the whole rest of the preview follows the title inside one
// isolate. After a right-to-left title that span reads right to left, so the separator
// stays beside the title, with the size isolated left to right inside it.
TEST(ClipboardRecord, TheSeparatorOfAnImagePreviewIsIsolatedWithTheSize)
{
    ClipboardRecord image = sampleRecord();
    image.kind = ClipboardKind::image;
    image.preview = QString::fromUtf8("Copied image • 640 × 480");
    struct Case {
        QString (*translator)(const QString&);
        QString expected;
    };
    for (const Case& each :
         {Case{nullptr, QString::fromUtf8("Copied image\u2066 • 640 × 480\u2069")},
          Case{&pretendGerman, QString::fromUtf8("Kopiertes Bild\u2066 • 640 × 480\u2069")},
          Case{&pretendArabic, QString::fromUtf8("صورة منسوخة\u2067 • \u2066640 × 480\u2069\u2069")}}) {
        installInterfaceTranslator(each.translator);
        EXPECT_EQ(image.localizedPreview(), each.expected);
    }
    // A rest without the separator is isolated whole.
    image.preview = QString::fromUtf8("Copied image 640×480");
    // The translator is still pretendArabic from the loop's last case. Without the separator the
    // whole rest, leading space included, goes into one left-to-right isolate.
    EXPECT_EQ(image.localizedPreview(), QString::fromUtf8("صورة منسوخة\u2066 640×480\u2069"));
    // The translator is global, so it is cleared before the next test runs.
    installInterfaceTranslator(nullptr);
}

// A creation time outside the years 1 to 9999 cannot be shown or compared as a date:
// the history index and a backup archive refuse it with their own errors.
TEST(ClipboardRecord, CreationTimesOutsideYears1To9999AreRefusedByBothDecoders)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Row {
        const char* name;
        json createdAt;
        bool accepted;
    };
    // The accepted range runs from earliestSupported inclusive to endOfSupported exclusive. The
    // rows on either side of each bound, one millisecond apart, pin both ends.
    const Row rows[] = {
        {"an ordinary time", 787654321.125, true},
        {"an integer", 0, true},
        {"first instant of year 1", Timestamp::earliestSupported, true},
        {"last millisecond of year 9999", Timestamp::endOfSupported - 0.001, true},
        {"a millisecond before year 1", Timestamp::earliestSupported - 0.001, false},
        {"first instant of year 10000", Timestamp::endOfSupported, false},
        {"1e300", 1e300, false},
        {"-1e300", -1e300, false},
        {"largest integer", std::numeric_limits<std::int64_t>::max(), false},
        {"largest unsigned integer", std::numeric_limits<std::uint64_t>::max(), false},
        {"infinity", infinity, false},
        {"minus infinity", -infinity, false},
        {"NaN", std::nan(""), false},
    };
    const ClipboardRecord sample = sampleRecord();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        json stored = json::parse(encodeRecord(sample).dump());
        stored["createdAt"] = row.createdAt;
        const auto record = decodeRecord(stored);
        EXPECT_EQ(record.hasValue(), row.accepted);
        if (record) {
            // get<double> converts the integer row too, so an accepted integer must read back as
            // the same number of seconds.
            EXPECT_EQ(record->createdAt.secondsSinceReferenceDate, row.createdAt.get<double>());
        } else {
            EXPECT_EQ(record.error().description(), u"The clipboard history could not be read because a record "
                                                    u"is malformed: \u201CcreatedAt\u201D is not a date in the years "
                                                    u"1 to 9999."_s);
        }

        // A backup record is built from the sample, then its createdAt is replaced just as for the
        // index record.
        json backedUp = json::parse(encodeCloudRecord(CloudClipboardRecord{sample.id, sample.kind, sample.preview,
                                                                           sample.createdAt, false, std::nullopt,
                                                                           std::nullopt})
                                        .dump());
        backedUp["createdAt"] = row.createdAt;
        const auto cloudRecord = decodeCloudRecord(backedUp);
        EXPECT_EQ(cloudRecord.hasValue(), row.accepted);
        if (!cloudRecord) {
            // The backup decoder has its own wording before the same detail about the years.
            EXPECT_EQ(cloudRecord.error().description(), u"The clipboard backup could not be read because it is "
                                                         u"malformed: \u201CcreatedAt\u201D is not a date in the "
                                                         u"years 1 to 9999."_s);
        }
    }

    // The same through whole documents as they arrive from disk or the network.
    for (const char* number : {"1e300", "-1e300", "1e400", "-1e400"}) {
        SCOPED_TRACE(number);
        // These numbers arrive as text, so the JSON parser meets them before the decoder does.
        // "1e400" and "-1e400" are beyond what a double can hold, yet both documents must still be
        // refused.
        const QByteArray createdAt = QByteArray("\"createdAt\":") + number;
        const QByteArray index = encodeHistoryIndex({sample}).replace("\"createdAt\":787654321.125", createdAt);
        // Guards the replacement: if the encoder wrote createdAt differently, the test would
        // otherwise check an unchanged, valid index.
        ASSERT_TRUE(index.contains(createdAt));
        EXPECT_FALSE(decodeHistoryIndex(index));
        // A minimal archive is written by hand with version 1, no deleted identifiers and one
        // record carrying the bad time.
        const QByteArray archive = QByteArray(R"({"version":1,"deletedIDs":[],"records":[{"id":")")
                                   + uuidText(sample.id).toLatin1() + R"(","kind":"text","preview":"a",)" + createdAt
                                   + R"(,"isPinned":false}]})";
        EXPECT_FALSE(CloudClipboardArchive::decode(archive));
    }
}

} // namespace
} // namespace kelmar
