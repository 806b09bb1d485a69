#include "drive/clipboard_drive_upload_policy.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using Policy = ClipboardDriveUploadPolicy;

CloudClipboardRecord policyCloudText(const QString& content, QUuid id = QUuid::createUuid())
{
    CloudClipboardRecord record;
    record.id = id;
    record.preview = content;
    record.payload = content.toUtf8();
    return record;
}

QStringList uploadedPreviews(const std::vector<CloudClipboardRecord>& records)
{
    QStringList texts;
    for (const CloudClipboardRecord& record : records)
        texts.append(record.preview);
    return texts;
}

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
    for (const LimitRow& row : {LimitRow{std::nullopt, 200}, LimitRow{0, 1}, LimitRow{-5, 1}, LimitRow{1, 1},
                                LimitRow{350, 350}, LimitRow{5000, 5000}, LimitRow{9999, 5000}})
        EXPECT_EQ(Policy::itemLimitFrom(row.stored), row.limit) << row.stored.value_or(-1);

    struct ChoiceRow {
        std::optional<QString> stored;
        bool skips;
    };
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
    const auto walked = Policy::withoutRepeatedContent(
        {policyCloudText(QStringLiteral("a")), policyCloudText(QStringLiteral("b")), policyCloudText(QStringLiteral("a")),
         policyCloudText(QStringLiteral("known"))},
        Policy::fingerprints({policyCloudText(QStringLiteral("known"))}));
    EXPECT_EQ(uploadedPreviews(walked.kept), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(walked.dropped, 2);
}

TEST(DriveUploadPolicy, DeltaUploadsLeaveOutWhatTheBackupHolds)
{
    const QUuid inMainID = QUuid::createUuid();
    const QUuid changedID = QUuid::createUuid();
    const std::vector<CloudClipboardRecord> inMain{policyCloudText(QStringLiteral("held"), inMainID),
                                                   policyCloudText(QStringLiteral("before"), changedID),
                                                   policyCloudText(QStringLiteral("main content"))};
    const std::vector<CloudClipboardRecord> inDeltas{policyCloudText(QStringLiteral("delta content"))};
    const std::vector<CloudClipboardRecord> candidates{
        policyCloudText(QStringLiteral("held"), inMainID),    // same item, same content
        policyCloudText(QStringLiteral("after"), changedID),  // same item, changed
        policyCloudText(QStringLiteral("main content")),      // another item with content in the main archive
        policyCloudText(QStringLiteral("delta content")),     // content of a delta file
        policyCloudText(QStringLiteral("new")),
        policyCloudText(QStringLiteral("new")),               // a second copy among the uploads
    };
    struct Row {
        bool skipDuplicates;
        QStringList uploaded;
    };
    for (const Row& row :
         {Row{true, {QStringLiteral("after"), QStringLiteral("new")}},
          Row{false,
              {QStringLiteral("after"), QStringLiteral("main content"), QStringLiteral("delta content"),
               QStringLiteral("new"), QStringLiteral("new")}}}) {
        Policy policy;
        policy.skipDuplicates = row.skipDuplicates;
        EXPECT_EQ(uploadedPreviews(policy.deltaUploads(candidates, inMain, inDeltas)), row.uploaded) << row.skipDuplicates;
    }
    // Without the main archive in memory nothing counts as held.
    Policy policy;
    EXPECT_EQ(policy.deltaUploads(candidates, {}, {}).size(), 5u);
}

TEST(DriveUploadPolicy, FileNamesAndTheMainArchiveOfAListing)
{
    EXPECT_EQ(Policy::mainArchiveName(), QStringLiteral("Kelmar Clipboard History Backup.json"));
    EXPECT_EQ(Policy::deletionsFileName(), QStringLiteral("Kelmar Clipboard Deletions.json"));
    const QUuid id = QUuid::fromString(QStringLiteral("1a2b3c4d-0000-4000-8000-000000000000"));
    EXPECT_EQ(Policy::deltaFileName(id), QStringLiteral("Kelmar Clipboard Item 1A2B3C4D-0000-4000-8000-000000000000.json"));
    EXPECT_EQ(Policy::snapshotName(QDateTime(QDate(2025, 3, 1), QTime(10, 0, 0), Qt::UTC), id),
              QStringLiteral("Kelmar Clipboard Snapshot 2025-03-01T10:00:00Z 1A2B3C4D.json"));

    const QList<ClipboardDriveBackup> listing{
        policyDriveFile(QStringLiteral("snap"), QStringLiteral("Kelmar Clipboard Snapshot 2025-03-01T10:00:00Z 1A2B3C4D.json")),
        policyDriveFile(QStringLiteral("newest"), QStringLiteral("Kelmar Clipboard History Backup.json")),
        policyDriveFile(QStringLiteral("older"), QStringLiteral("Kelmar Clipboard History Backup.json")),
        policyDriveFile(QStringLiteral("look-alike"), QStringLiteral("kelmar clipboard history backup.json")),
    };
    ASSERT_TRUE(Policy::mainArchiveIn(listing));
    EXPECT_EQ(Policy::mainArchiveIn(listing)->id, QStringLiteral("newest"));
    EXPECT_FALSE(Policy::isMainArchive(listing[3]));
    EXPECT_FALSE(Policy::mainArchiveIn({listing[0], listing[3]}));
}

} // namespace
} // namespace kelmar
