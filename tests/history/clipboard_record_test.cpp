#include "history/clipboard_record.h"

#include "platform/localized_text.h"

#include <QSet>
#include <gtest/gtest.h>

namespace kelmar {
namespace {

using json = nlohmann::json;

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
        EXPECT_EQ(rawValue(row.kind), row.raw);
        EXPECT_EQ(title(row.kind), row.title);
        EXPECT_EQ(icon(row.kind), row.icon);
        EXPECT_EQ(payloadExtension(row.kind), row.extension);
        EXPECT_EQ(clipboardKindFromRawValue(row.raw), row.kind);
    }
    for (const char* bad : {"Text", "richtext", "RichText", "", "img"})
        EXPECT_FALSE(clipboardKindFromRawValue(bad)) << bad;
}

TEST(ClipboardRecord, EncodesKeysInOrderAndRoundTrips)
{
    const ClipboardRecord record = sampleRecord();
    const auto encoded = encodeRecord(record);
    EXPECT_EQ(encoded.dump(),
              R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","kind":"richText","preview":"Hello world",)"
              R"("createdAt":787654321.125,"dataFile":"6F9619FF-8B86-D011-B42D-00C04FC964FF.rtf",)"
              R"("isPinned":true,"sourceApp":"Text Editor"})");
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
    EXPECT_EQ(encoded.size(), 5u);
    EXPECT_EQ(decodeRecord(json::parse(encoded.dump())).value(), record);

    json withNull = json::parse(encoded.dump());
    withNull["dataFile"] = nullptr;
    withNull["unknownKey"] = 5;
    EXPECT_EQ(decodeRecord(withNull).value(), record);
}

TEST(ClipboardRecord, MalformedInputsFailToDecode)
{
    const json good = json::parse(encodeRecord(sampleRecord()).dump());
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
        {"capital Text", with("kind", "Text")},
        {"lower-case richtext", with("kind", "richtext")},
        {"malformed uuid", with("id", "not-a-uuid")},
        {"uuid with braces", with("id", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}")},
        {"createdAt as text", with("createdAt", "2024")},
        {"isPinned as number", with("isPinned", 1)},
        {"preview as number", with("preview", 3)},
        {"dataFile as number", with("dataFile", 3)},
        {"sourceApp as bool", with("sourceApp", true)},
        {"array", json::array()},
    };
    for (const auto& [name, input] : cases) {
        const auto result = decodeRecord(input);
        EXPECT_FALSE(result) << name;
        if (!result) {
            EXPECT_TRUE(result.error().description().endsWith('.')) << name;
        }
    }
}

TEST(ClipboardRecord, OneMalformedRecordFailsTheWholeIndex)
{
    const ClipboardRecord record = sampleRecord();
    const QByteArray index = encodeHistoryIndex({record, record});
    EXPECT_EQ(decodeHistoryIndex(index).value().size(), 2u);

    json parsed = json::parse(index.toStdString());
    parsed[1].erase("isPinned");
    EXPECT_FALSE(decodeHistoryIndex(QByteArray::fromStdString(parsed.dump())));
    EXPECT_FALSE(decodeHistoryIndex("{}"));
    EXPECT_FALSE(decodeHistoryIndex("[1,"));
    EXPECT_EQ(decodeHistoryIndex("[]").value().size(), 0u);
}

TEST(ClipboardRecord, EqualityAndHashCoverEveryField)
{
    const ClipboardRecord record = sampleRecord();
    ClipboardRecord later = record;
    later.createdAt = record.createdAt.addingSeconds(1);
    EXPECT_NE(record, later);
    EXPECT_NE(qHash(record), qHash(later));
    EXPECT_EQ(record, sampleRecord());
    EXPECT_EQ(qHash(record), qHash(sampleRecord()));

    ClipboardRecord noSource = record;
    noSource.sourceApp.reset();
    ClipboardRecord emptySource = record;
    emptySource.sourceApp = QString();
    EXPECT_NE(noSource, emptySource);
    QSet<ClipboardRecord> set{record, later, noSource, emptySource, sampleRecord()};
    EXPECT_EQ(set.size(), 4);
}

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
    EXPECT_EQ(image.localizedPreview(),
              QString::fromUtf8("Kopiertes Bild • \u2066640 × 480\u2069"));
    image.preview.clear();
    EXPECT_EQ(image.localizedPreview(), "Kopiertes Bild");
    image.preview = "Screenshot";
    EXPECT_EQ(image.localizedPreview(), "Screenshot");

    ClipboardRecord text = sampleRecord();
    text.kind = ClipboardKind::text;
    text.preview.clear();
    EXPECT_EQ(text.localizedPreview(), "Text (de)");
    text.preview = "Copied image";
    EXPECT_EQ(text.localizedPreview(), "Copied image");
    installInterfaceTranslator(nullptr);
}

} // namespace
} // namespace kelmar
