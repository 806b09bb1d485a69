/*
 * Tests the clipboard Drive upload policy as a set of pure rules, with no Drive or network
 * involved. It reads stored limit and duplicate settings into bounded values and decides which
 * history items qualify. It orders and cuts the selection, and drops repeated content or records
 * Drive already holds. It also names the backup files and picks the main archives out of a
 * listing. The helpers build minimal records with fresh random ids, so equal content under
 * different ids is easy to set up.
 */
#include "drive/clipboard_drive_upload_policy.h"

#include "platform/user_defaults.h"
#include "support/qstring_printer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using Policy = ClipboardDriveUploadPolicy;

// Preview and payload both carry the text. Each call draws a new random id unless one is passed,
// so two calls with the same text give identical content under different ids, the case the
// duplicate rules turn on.
CloudClipboardRecord policyCloudText(const QString& content, QUuid id = QUuid::createUuid())
{
    CloudClipboardRecord record;
    record.id = id;
    record.preview = content;
    record.payload = content.toUtf8();
    return record;
}

// Keeps record order, so the comparisons check the order of the kept or uploaded records as well
// as their contents.
QStringList uploadedPreviews(const std::vector<CloudClipboardRecord>& records)
{
    QStringList texts;
    for (const CloudClipboardRecord& record : records)
        texts.append(record.preview);
    return texts;
}

// Only id and name are set, which is all that main-archive matching reads in these tests.
ClipboardDriveBackup policyDriveFile(const QString& id, const QString& name)
{
    ClipboardDriveBackup file;
    file.id = id;
    file.name = name;
    return file;
}

TEST(DriveUploadPolicy, StoredSettingsReadWithinTheirBounds)
{
    struct LimitRow {
        std::optional<qint64> stored;
        int limit;
    };
    // Nothing stored gives the default 200, zero and negatives rise to 1, and 9999 falls to 5000.
    // The streamed value prints -1 for a missing entry.
    for (const LimitRow& row : {LimitRow{std::nullopt, 200}, LimitRow{0, 1}, LimitRow{-5, 1}, LimitRow{1, 1},
                                LimitRow{350, 350}, LimitRow{5000, 5000}, LimitRow{9999, 5000}})
        EXPECT_EQ(Policy::itemLimitFrom(row.stored), row.limit) << row.stored.value_or(-1);

    struct ChoiceRow {
        std::optional<QString> stored;
        bool skips;
    };
    // Only the exact text "Keep separate copies" turns skipping off. A different case, a trailing
    // space, an empty value or no value at all all keep skipping on.
    for (const ChoiceRow& row : {ChoiceRow{std::nullopt, true}, ChoiceRow{QStringLiteral("Skip identical items"), true},
                                 ChoiceRow{QStringLiteral("Keep separate copies"), false},
                                 ChoiceRow{QStringLiteral("keep separate copies"), true},
                                 ChoiceRow{QStringLiteral("Keep separate copies "), true}, ChoiceRow{QString(), true}})
        EXPECT_EQ(Policy::skipsDuplicatesFor(row.stored), row.skips) << row.stored.value_or(QStringLiteral("(none)")).toStdString();
}

TEST(DriveUploadPolicy, PinnedOnlyDecidesWhichItemsQualify)
{
    std::vector<ClipboardRecord> items(5);
    items[1].isPinned = true;
    items[3].isPinned = true;
    Policy policy;
    policy.itemLimit = 1; // the limit cuts the selection, not the count
    policy.pinnedOnly = true;
    // Two of five items are pinned, so the count is 2 even though itemLimit is 1: qualifyingCount
    // ignores the limit.
    EXPECT_EQ(policy.qualifyingCount(items), 2);
    EXPECT_FALSE(policy.qualifies(items[0]));
    EXPECT_TRUE(policy.qualifies(items[1]));
    policy.pinnedOnly = false;
    EXPECT_EQ(policy.qualifyingCount(items), 5);
    EXPECT_TRUE(policy.qualifies(items[0]));
    EXPECT_EQ(policy.qualifyingCount({}), 0);
}

TEST(DriveUploadPolicy, RepeatedContentIsDroppedAfterItsFirstSighting)
{
    // The fingerprints come from a record with another random id, so "known" is dropped by content
    // alone. The walk keeps the first "a" and "b", drops the second "a" and "known", and counts 2
    // dropped.
    const auto walked = Policy::withoutRepeatedContent(
        {policyCloudText(QStringLiteral("a")), policyCloudText(QStringLiteral("b")), policyCloudText(QStringLiteral("a")),
         policyCloudText(QStringLiteral("known"))},
        Policy::fingerprints({policyCloudText(QStringLiteral("known"))}));
    EXPECT_EQ(uploadedPreviews(walked.kept), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(walked.dropped, 2);
}

// A record is backed up only under its own id: identical content under another id (which
// another computer's deletion could take off Drive) goes up too, whatever the choice.
TEST(DriveUploadPolicy, DeltaUploadsLeaveOutOnlyRecordsHeldUnderTheirOwnId)
{
    // Two records taken as already on Drive, each under its own random id.
    const std::vector<CloudClipboardRecord> held{policyCloudText(QStringLiteral("main content")),
                                                 policyCloudText(QStringLiteral("delta content"))};
    const std::vector<CloudClipboardRecord> candidates{
        held[1],                                          // held under its own id
        policyCloudText(QStringLiteral("main content")),  // content held under another id
        policyCloudText(QStringLiteral("new")),
        policyCloudText(QStringLiteral("new")),           // a second copy among the uploads
        policyCloudText(QStringLiteral("other")),
    };
    const QStringList uploaded{QStringLiteral("main content"), QStringLiteral("new"), QStringLiteral("new"),
                               QStringLiteral("other")};
    struct Row {
        const char* name;
        bool skipDuplicates;
        int identical; // skipped ones, or kept copies
    };
    // Both choices upload the same four records, both "new" copies included. Only the identical
    // count changes: 1 when skipping, 2 when keeping copies.
    for (const Row& row : {Row{"skipping identical items", true, 1}, Row{"keeping separate copies", false, 2}}) {
        SCOPED_TRACE(row.name);
        Policy policy;
        policy.skipDuplicates = row.skipDuplicates;
        // held[1] is the only candidate left out, because its id is among the held records.
        const Policy::DeltaUploads chosen = policy.deltaUploads(candidates, held);
        EXPECT_EQ(uploadedPreviews(chosen.uploads), uploaded);
        EXPECT_EQ(chosen.identical, row.identical);
    }
}

TEST(DriveUploadPolicy, TheSelectionIsNewestFirstCutAndOnlyWhatDriveLacksIsUploaded)
{
    // Each item gets a fresh id, so only createdAt and the pinned flag steer the selection.
    const auto item = [](const QString& text, double createdAt, bool pinned = false) {
        ClipboardRecord record;
        record.id = QUuid::createUuid();
        record.preview = text;
        record.createdAt = Timestamp{createdAt};
        record.isPinned = pinned;
        return record;
    };
    // In display order (pinned first, then by title), which is not the backup's order.
    const std::vector<ClipboardRecord> items{item(QStringLiteral("pinned old"), 10, true), item(QStringLiteral("middle"), 20),
                                             item(QStringLiteral("newest"), 40), item(QStringLiteral("tie first"), 30),
                                             item(QStringLiteral("tie second"), 30)};
    const auto texts = [](const std::vector<ClipboardRecord>& records) {
        QStringList result;
        for (const ClipboardRecord& record : records)
            result.append(record.preview);
        return result;
    };
    struct Row {
        const char* name;
        int limit;
        bool pinnedOnly;
        QStringList expected;
    };
    // Expected order is by createdAt, newest first. The two items at 30 keep their input order
    // ("tie first" before "tie second"), and the list is then cut to the limit. A zero or negative
    // limit selects nothing, and pinned only keeps just the one pinned item.
    const Row rows[] = {
        {"everything", 5000, false,
         {QStringLiteral("newest"), QStringLiteral("tie first"), QStringLiteral("tie second"), QStringLiteral("middle"),
          QStringLiteral("pinned old")}},
        {"the first two", 2, false, {QStringLiteral("newest"), QStringLiteral("tie first")}},
        {"limit 0", 0, false, {}},
        {"negative limit", -1, false, {}},
        {"pinned only", 5000, true, {QStringLiteral("pinned old")}},
        {"pinned only, limit 0", 0, true, {}},
    };
    for (const Row& row : rows) {
        Policy policy;
        policy.itemLimit = row.limit;
        policy.pinnedOnly = row.pinnedOnly;
        EXPECT_EQ(texts(policy.selection(items)), row.expected) << row.name;
    }

    // Of the selection, a round uploads what Drive holds no record of, whatever its time.
    Policy everything;
    everything.pinnedOnly = false;
    // Drive holds "newest" and "pinned old". notOnDrive removes them and keeps the rest in
    // selection order, whatever their times.
    const QSet<QUuid> onDrive{items[2].id, items[0].id};
    EXPECT_EQ(texts(Policy::notOnDrive(everything.selection(items), onDrive)),
              (QStringList{QStringLiteral("tie first"), QStringLiteral("tie second"), QStringLiteral("middle")}));
}

TEST(DriveUploadPolicy, TheStoredSettingsMakeThePolicy)
{
    // A fresh temporary folder means the defaults file starts empty, so the policy shows the
    // defaults: limit 200, pinned only and skipping duplicates.
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    Policy policy = Policy::fromSettings(defaults);
    EXPECT_EQ(policy.itemLimit, 200);
    EXPECT_TRUE(policy.pinnedOnly);
    EXPECT_TRUE(policy.skipDuplicates);
    defaults.setInteger(QStringLiteral("clipboard.cloudLimit"), 9999);
    defaults.setBool(QStringLiteral("clipboard.cloudPinnedOnly"), false);
    defaults.setString(QStringLiteral("clipboard.cloudDuplicates"), QStringLiteral("Keep separate copies"));
    // The stored 9999 comes back through fromSettings as 5000, the same bound itemLimitFrom
    // applies.
    policy = Policy::fromSettings(defaults);
    EXPECT_EQ(policy.itemLimit, 5000);
    EXPECT_FALSE(policy.pinnedOnly);
    EXPECT_FALSE(policy.skipDuplicates);
}

TEST(DriveUploadPolicy, FileNamesAndTheMainArchiveOfAListing)
{
    EXPECT_EQ(Policy::mainArchiveName(), QStringLiteral("Kelmar Clipboard History Backup.json"));
    EXPECT_EQ(Policy::deletionsFileName(), QStringLiteral("Kelmar Clipboard Deletions.json"));
    const QUuid id = QUuid::fromString(QStringLiteral("1a2b3c4d-0000-4000-8000-000000000000"));
    // The delta file name carries the whole id in uppercase.
    EXPECT_EQ(Policy::deltaFileName(id), QStringLiteral("Kelmar Clipboard Item 1A2B3C4D-0000-4000-8000-000000000000.json"));
    // The snapshot name carries the time in UTC with a trailing Z, then the first group of the id
    // in uppercase.
    EXPECT_EQ(Policy::snapshotName(QDateTime(QDate(2025, 3, 1), QTime(10, 0, 0), Qt::UTC), id),
              QStringLiteral("Kelmar Clipboard Snapshot 2025-03-01T10:00:00Z 1A2B3C4D.json"));

    // Two files share the exact main archive name, and one differs from it only in letter case.
    const QList<ClipboardDriveBackup> listing{
        policyDriveFile(QStringLiteral("snap"), QStringLiteral("Kelmar Clipboard Snapshot 2025-03-01T10:00:00Z 1A2B3C4D.json")),
        policyDriveFile(QStringLiteral("newest"), QStringLiteral("Kelmar Clipboard History Backup.json")),
        policyDriveFile(QStringLiteral("older"), QStringLiteral("Kelmar Clipboard History Backup.json")),
        policyDriveFile(QStringLiteral("look-alike"), QStringLiteral("kelmar clipboard history backup.json")),
    };
    // Every main archive of the listing, the lowest id first (the one merged into and
    // written to), whatever the listing's order.
    const QList<ClipboardDriveBackup> mains = Policy::mainArchivesIn(listing);
    ASSERT_EQ(mains.size(), 2);
    // Ordering is by id string, and "newest" sorts before "older", so it comes first whatever the
    // listing order.
    EXPECT_EQ(mains[0].id, QStringLiteral("newest"));
    EXPECT_EQ(mains[1].id, QStringLiteral("older"));
    // The same two files in reversed order give the same sorted result.
    EXPECT_EQ(Policy::mainArchivesIn({listing[2], listing[1]}), mains);
    // Matching is case-sensitive, so the lowercase name is not a main archive.
    EXPECT_FALSE(Policy::isMainArchive(listing[3]));
    // A listing with no exact main name yields an empty list.
    EXPECT_TRUE(Policy::mainArchivesIn({listing[0], listing[3]}).isEmpty());
}

} // namespace
} // namespace kelmar
