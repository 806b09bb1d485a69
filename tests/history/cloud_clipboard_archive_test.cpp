/*
 * Tests the cloud backup archive. It covers the exact JSON that CloudClipboardArchive::encoded
 * writes and its round trip through decode, tolerance of key order, unknown keys and null
 * optionals, the survival of records of an unknown kind, rejection of malformed documents, the
 * isValid rules, the record fingerprint, stable newest-first sorting, and the backup file names.
 * uuidNumber, record and archiveWith build deterministic ids and text records, so expected output
 * can be written out in full. Validation is checked on the decoded copy of an encoded archive,
 * because that is what a reader sees.
 */
#include "history/clipboard_cloud_archive_error.h"
#include "history/cloud_clipboard_archive.h"
#include "history/cloud_clipboard_archive_files.h"

#include "platform/crypto.h"
#include "platform/uuid_text.h"

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using json = nlohmann::json;

// Writes n in hex, zero-padded to twelve digits, as the last group of a fixed UUID, then
// uppercases it. For example, n = 42 gives the last group 00000000002A, which the delta file name
// test expects.
QUuid uuidNumber(int n)
{
    return QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-%1").arg(n, 12, 16, QLatin1Char('0')).toUpper());
}

// A text record previewed as "item n", unpinned, with no source app and no payload.
CloudClipboardRecord record(int n, double createdAt = 700000000.5)
{
    return CloudClipboardRecord{uuidNumber(n), ClipboardKind::text, QStringLiteral("item %1").arg(n),
                                Timestamp{createdAt}, false, std::nullopt, std::nullopt};
}

// Records 0 to count-1 in order, with no deleted ids.
CloudClipboardArchive archiveWith(int count)
{
    CloudClipboardArchive archive;
    archive.records.reserve(std::size_t(count));
    for (int n = 0; n < count; ++n)
        archive.records.push_back(record(n));
    return archive;
}

TEST(CloudClipboardArchive, EncodesFieldsInOrderAndRoundTrips)
{
    CloudClipboardArchive archive;
    CloudClipboardRecord image{uuidNumber(10), ClipboardKind::image, QStringLiteral("Copied image \u2022 2 \u00D7 1"),
                               Timestamp{787654321.125}, true, QStringLiteral("Image Viewer"),
                               QByteArray("\x89PNG\r\n\x1a\n\x00\xff", 10)};
    archive.records = {image, record(2)};
    // The ids are inserted B then A, but the expected output lists A first, so deletedIDs is not
    // written in insertion order.
    archive.deletedIDs = {uuidNumber(0xb), uuidNumber(0xa)};

    const QByteArray encoded = archive.encoded();
    EXPECT_EQ(encoded.toStdString(),
              R"({"version":1,"records":[)"
              R"({"id":"6F9619FF-8B86-D011-B42D-00000000000A","kind":"image",)"
              "\"preview\":\"Copied image \xE2\x80\xA2 2 \xC3\x97 1\","
              R"("createdAt":787654321.125,"isPinned":true,"sourceApp":"Image Viewer","payload":"iVBORw0KGgoA/w=="},)"
              R"({"id":"6F9619FF-8B86-D011-B42D-000000000002","kind":"text","preview":"item 2",)"
              R"("createdAt":700000000.5,"isPinned":false}],)"
              R"("deletedIDs":["6F9619FF-8B86-D011-B42D-00000000000A","6F9619FF-8B86-D011-B42D-00000000000B"]})");

    const auto decoded = CloudClipboardArchive::decode(encoded);
    ASSERT_TRUE(decoded) << decoded.error().description().toStdString();
    EXPECT_EQ(decoded.value(), archive);
    EXPECT_TRUE(decoded->isValid());
}

TEST(CloudClipboardArchive, ReadsKeysInAnyOrderIgnoresUnknownAndNullOptionals)
{
    // The two deleted ids are one UUID in lower and upper case. The version is written as 1.0, the
    // optionals are explicit nulls, and unknown keys appear at both levels.
    const QByteArray document = R"({"extra":{"a":[1]},"deletedIDs":["6f9619ff-8b86-d011-b42d-00c04fc964ff",
        "6F9619FF-8B86-D011-B42D-00C04FC964FF"],"records":[{"payload":null,"isPinned":false,"sourceApp":null,
        "createdAt":5,"preview":"abc","kind":"text","id":"6F9619FF-8B86-D011-B42D-000000000001","more":true}],
        "version":1.0})";
    const auto decoded = CloudClipboardArchive::decode(document);
    ASSERT_TRUE(decoded) << decoded.error().description().toStdString();
    EXPECT_EQ(decoded->version, 1);
    // The two spellings of the UUID collapse to one id.
    EXPECT_EQ(decoded->deletedIDs.size(), 1);
    ASSERT_EQ(decoded->records.size(), 1u);
    const CloudClipboardRecord& read = decoded->records.front();
    EXPECT_EQ(read, (CloudClipboardRecord{uuidNumber(1), ClipboardKind::text, "abc", Timestamp{5}, false, {}, {}}));
    // Re-encoding writes createdAt 5 as 5.0 and leaves out the optionals that were null.
    EXPECT_EQ(encodeCloudRecord(read).dump(),
              R"({"id":"6F9619FF-8B86-D011-B42D-000000000001","kind":"text","preview":"abc",)"
              R"("createdAt":5.0,"isPinned":false})");
}

// A later version's backup opens here: its record of a kind this version does not know
// is kept whole, every field and key of its own, and written back as it was.
TEST(CloudClipboardArchive, ARecordOfAnUnknownKindSurvivesARewrite)
{
    // A record with an unknown kind plus fields of its own: a number and a nested object.
    const json later = json::parse(R"({"id":"6F9619FF-8B86-D011-B42D-000000000003","kind":"video",)"
                                   R"("preview":"holiday.mp4","createdAt":5.5,"isPinned":true,"sourceApp":"Videos",)"
                                   R"("payload":"AAEC","duration":12.5,"frames":{"width":640,"height":480}})");
    // Three kinds are tried: an unknown word, a known kind in the wrong case, and the empty
    // string. Each must decode as unsupported and be kept.
    for (const QString& kind : {QStringLiteral("video"), QStringLiteral("Text"), QString()}) {
        SCOPED_TRACE(kind.toStdString());
        json given = later;
        given["kind"] = kind.toStdString();
        // A known record comes first, so the test can show it decodes normally next to the foreign
        // one. The dump and parse turn it into a plain json value.
        json document = {{"version", 1}, {"records", json::array({json::parse(encodeCloudRecord(record(1)).dump()), given})},
                         {"deletedIDs", json::array()}};
        const auto decoded = CloudClipboardArchive::decode(QByteArray::fromStdString(document.dump()));
        ASSERT_TRUE(decoded) << decoded.error().description().toStdString();
        ASSERT_TRUE(decoded->isValid());
        ASSERT_EQ(decoded->records.size(), 2u);
        EXPECT_EQ(decoded->records[0], record(1));
        const CloudClipboardRecord& kept = decoded->records[1];
        // The kind becomes unsupported, while the payload is still base64-decoded and the pin is
        // kept.
        EXPECT_EQ(kept.kind, ClipboardKind::unsupported);
        EXPECT_EQ(kept.payload, QByteArray("\x00\x01\x02", 3));
        EXPECT_TRUE(kept.isPinned);

        // Rewritten (as a sync round does with the records it keeps) and read again.
        CloudClipboardArchive rewritten = *decoded;
        rewritten.deletedIDs.insert(uuidNumber(9));
        const json written = json::parse(rewritten.encoded().toStdString());
        // The written record must equal the given object, including its raw kind string and its
        // extra keys.
        EXPECT_EQ(written["records"][1], given);
        const auto reread = CloudClipboardArchive::decode(rewritten.encoded());
        ASSERT_TRUE(reread);
        EXPECT_EQ(reread->records, decoded->records);

        // The raw kind takes part in the fingerprint: two kinds with one content differ.
        CloudClipboardRecord sameContent = kept;
        // Only the stored raw kind differs from kept, so the fingerprint change comes from the
        // kind alone.
        sameContent.foreignFields = QByteArrayLiteral(R"({"kind":"audio"})");
        EXPECT_NE(sameContent.fingerprint(), kept.fingerprint());
    }
}

TEST(CloudClipboardArchive, EmptyArchiveIsValid)
{
    const auto decoded = CloudClipboardArchive::decode(R"({"version":1,"records":[],"deletedIDs":[]})");
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->isValid());
    // A default-constructed archive encodes as version 1 with empty arrays, which is exactly the
    // document decoded above.
    EXPECT_EQ(CloudClipboardArchive{}.encoded(), R"({"version":1,"records":[],"deletedIDs":[]})");
}

TEST(CloudClipboardArchive, MalformedDocumentsAreDecodingErrors)
{
    // The closing brace is left off so withRecord can add one field before closing the record.
    const char* const record = R"({"id":"6F9619FF-8B86-D011-B42D-000000000001","kind":"text","preview":"a",)"
                               R"("createdAt":1,"isPinned":false)";
    const auto withRecord = [&](const std::string& extra) {
        return QByteArray::fromStdString(std::string(R"({"version":1,"deletedIDs":[],"records":[)") + record + extra
                                         + "}]}");
    };
    // Each document breaks one rule. The faults are: empty input, not JSON, the wrong top-level
    // type, missing keys, a version that is a string, fractional or out of range, records that are
    // not an array, bad deleted ids, a record that is not an object, a missing isPinned, a bad id,
    // a non-string kind, a string createdAt, a non-bool isPinned, and optionals of the wrong type
    // or payloads that are not base64.
    const QList<QByteArray> documents = {
        "",
        "not json",
        "[]",
        R"({"version":1,"records":[]})",
        R"({"records":[],"deletedIDs":[]})",
        R"({"version":"1","records":[],"deletedIDs":[]})",
        R"({"version":1.5,"records":[],"deletedIDs":[]})",
        R"({"version":1e300,"records":[],"deletedIDs":[]})",
        R"({"version":1,"records":{},"deletedIDs":[]})",
        R"({"version":1,"records":[],"deletedIDs":["not-a-uuid"]})",
        R"({"version":1,"records":[],"deletedIDs":[7]})",
        R"({"version":1,"records":[7],"deletedIDs":[]})",
        R"({"version":1,"deletedIDs":[],"records":[{"id":"6F9619FF-8B86-D011-B42D-000000000001","kind":"text",)"
        R"("preview":"a","createdAt":1}]})",
        R"({"version":1,"deletedIDs":[],"records":[{"id":"x","kind":"text","preview":"a","createdAt":1,)"
        R"("isPinned":false}]})",
        R"({"version":1,"deletedIDs":[],"records":[{"id":"6F9619FF-8B86-D011-B42D-000000000001","kind":7,)"
        R"("preview":"a","createdAt":1,"isPinned":false}]})",
        R"({"version":1,"deletedIDs":[],"records":[{"id":"6F9619FF-8B86-D011-B42D-000000000001","kind":"text",)"
        R"("preview":"a","createdAt":"1","isPinned":false}]})",
        R"({"version":1,"deletedIDs":[],"records":[{"id":"6F9619FF-8B86-D011-B42D-000000000001","kind":"text",)"
        R"("preview":"a","createdAt":1,"isPinned":0}]})",
        withRecord(R"(,"sourceApp":3)"),
        withRecord(R"(,"payload":3)"),
        withRecord(R"(,"payload":"!!not base64!!")"),
    };
    for (const QByteArray& document : documents) {
        const auto decoded = CloudClipboardArchive::decode(document);
        EXPECT_FALSE(decoded) << document.toStdString();
        // The error is only inspected when decoding failed; every decoding error shares one
        // prefix.
        if (!decoded) {
            EXPECT_TRUE(decoded.error().description().startsWith("The clipboard backup could not be read"));
        }
    }
    // A valid base64 payload decodes, showing that withRecord's own framing is well formed.
    EXPECT_TRUE(CloudClipboardArchive::decode(withRecord(R"(,"payload":"YWJj")")));
}

TEST(CloudClipboardArchive, ValidationTable)
{
    struct Row {
        const char* name;
        CloudClipboardArchive archive;
        bool valid;
    };
    // Versions 2 and 0 still decode, since the loop asserts they do, but isValid rejects them.
    CloudClipboardArchive version2 = archiveWith(1);
    version2.version = 2;
    CloudClipboardArchive version0 = archiveWith(1);
    version0.version = 0;
    CloudClipboardArchive repeated = archiveWith(3);
    // Record 2 reuses record 0's id with different content; a repeated id is invalid whatever the
    // content.
    repeated.records[2] = CloudClipboardRecord{repeated.records[0].id, ClipboardKind::image, "other", Timestamp{1},
                                               true, QStringLiteral("App"), QByteArray("x")};
    CloudClipboardArchive deletedToo = archiveWith(2);
    // A deleted id that also names a live record is allowed.
    deletedToo.deletedIDs.insert(deletedToo.records[0].id);

    // The record limit is checked at its boundary: 10,000 is valid and 10,001 is not.
    const Row rows[] = {
        {"empty", CloudClipboardArchive{}, true},
        {"10,000 records", archiveWith(10000), true},
        {"10,001 records", archiveWith(10001), false},
        {"version 2", version2, false},
        {"version 0", version0, false},
        {"repeated id", repeated, false},
        {"record also deleted", deletedToo, true},
    };
    for (const Row& row : rows) {
        // Validation applies to what a reader decodes, so check it after the round trip.
        const auto decoded = CloudClipboardArchive::decode(row.archive.encoded());
        ASSERT_TRUE(decoded) << row.name;
        EXPECT_EQ(decoded->isValid(), row.valid) << row.name;
    }
    EXPECT_EQ(ClipboardCloudArchiveError::unsupportedArchive().description(),
              "The Google Drive clipboard backup format is not supported.");
}

TEST(CloudClipboardRecord, FingerprintCoversKindAndContentOnly)
{
    CloudClipboardRecord text{uuidNumber(1), ClipboardKind::text, "abc", Timestamp{1}, false, {}, {}};
    // The fingerprint is the hex SHA-256 of the kind name followed by the content. With no payload
    // the preview is the content, so here it hashes the seven bytes "textabc".
    const QString expected = QString::fromLatin1(crypto::sha256("textabc").toHex());
    EXPECT_EQ(text.fingerprint(), expected);
    EXPECT_EQ(text.fingerprint(), "079c78de91949fcda96e4e0c8427e71e4dc90fe78da365a3340a247df7053ff8")
        << "fixed digest of the seven bytes t,e,x,t,a,b,c";

    CloudClipboardRecord withPayload = text;
    withPayload.payload = QByteArray("abc");
    // A payload equal to the preview gives the same digest, so the payload is the content whenever
    // one is present.
    EXPECT_EQ(withPayload.fingerprint(), expected);

    CloudClipboardRecord other = text;
    other.id = uuidNumber(2);
    other.createdAt = Timestamp{99};
    other.isPinned = true;
    other.sourceApp = QStringLiteral("Somewhere");
    // The id, creation time, pin and source app all lie outside the fingerprint.
    EXPECT_EQ(other.fingerprint(), expected);

    CloudClipboardRecord rich = text;
    rich.kind = ClipboardKind::richText;
    // Changing only the kind changes the digest.
    EXPECT_NE(rich.fingerprint(), expected);

    // An empty payload contributes nothing, and the preview is not used in its place.
    CloudClipboardRecord emptyPayload = text;
    emptyPayload.payload = QByteArray();
    // A present but empty payload hashes as the kind name alone.
    EXPECT_EQ(emptyPayload.fingerprint(), QString::fromLatin1(crypto::sha256("text").toHex()));
    // A 32-byte digest is 64 hex characters.
    EXPECT_EQ(expected.size(), 64);
}

TEST(CloudClipboardRecord, SortNewestFirstIsStable)
{
    // Three records share one time, in the order 1, 2, 3; record 4 is newer.
    std::vector<CloudClipboardRecord> records = {record(1, 10), record(2, 10), record(3, 10), record(4, 20)};
    sortCloudRecordsNewestFirst(records);
    std::vector<QUuid> order;
    for (const auto& r : records)
        order.push_back(r.id);
    // The newest record comes first, and the ties keep their input order.
    EXPECT_EQ(order, (std::vector<QUuid>{uuidNumber(4), uuidNumber(1), uuidNumber(2), uuidNumber(3)}));
}

TEST(CloudClipboardArchiveFiles, NamesAndMarkers)
{
    namespace Files = CloudClipboardArchiveFiles;
    EXPECT_STREQ(Files::mainArchiveName, "Kelmar Clipboard History Backup.json");
    EXPECT_STREQ(Files::deletionsFileName, "Kelmar Clipboard Deletions.json");
    EXPECT_STREQ(Files::archiveMarkerKey, "kelmarClipboardArchive");
    EXPECT_STREQ(Files::deltaMarkerKey, "kelmarClipboardDelta");

    // The +01:00 offset is converted to UTC and marked Z, the milliseconds are dropped, and only
    // the first UUID group is used, in upper case.
    const QDateTime savedAt = QDateTime::fromString("2026-12-13T22:51:06.750+01:00", Qt::ISODateWithMs);
    EXPECT_EQ(Files::snapshotFileName(savedAt, QUuid::fromString(QStringLiteral("abcdef01-2345-6789-abcd-ef0123456789"))),
              "Kelmar Clipboard Snapshot 2026-12-13T21:51:06Z ABCDEF01.json");

    const QUuid id = uuidNumber(42);
    const QString delta = Files::deltaFileName(id);
    EXPECT_EQ(delta, "Kelmar Clipboard Item 6F9619FF-8B86-D011-B42D-00000000002A.json");
    // The record id parsed back from the delta name equals the one it was built from.
    EXPECT_EQ(Files::recordIDFromDeltaFileName(delta), id);
    // These names are rejected: an empty id, an id that is not a UUID, an upper-case extension,
    // another backup file, and a name missing the space before the id.
    for (const char* ignored : {"Kelmar Clipboard Item .json", "Kelmar Clipboard Item nothing.json",
                                "Kelmar Clipboard Item 6F9619FF-8B86-D011-B42D-00000000002A.JSON",
                                "Kelmar Clipboard Deletions.json", "Kelmar Clipboard Item.json"})
        EXPECT_FALSE(Files::recordIDFromDeltaFileName(ignored)) << ignored;
}

} // namespace
} // namespace kelmar
