#include "drive/clipboard_drive_combine.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace kelmar {
namespace {

CloudClipboardRecord text(const QString& content, double createdAt, QUuid id = QUuid::createUuid())
{
    CloudClipboardRecord record;
    record.id = id;
    record.preview = content;
    record.payload = content.toUtf8();
    record.createdAt = Timestamp{createdAt};
    return record;
}

QStringList previews(const CloudClipboardArchive& archive)
{
    QStringList texts;
    for (const CloudClipboardRecord& record : archive.records)
        texts.append(record.preview);
    return texts;
}

TEST(DriveCombine, ALocalCopyReplacesTheDriveRecordWithItsIdInPlace)
{
    const auto shared = text(QStringLiteral("on drive"), 10);
    CloudClipboardArchive drive;
    drive.records = {text(QStringLiteral("newer on drive"), 30), shared};
    CloudClipboardArchive local;
    local.records = {text(QStringLiteral("changed here"), 5, shared.id)};
    const CombinedDriveArchive combined = combineDriveArchives(drive, local, true, {});
    EXPECT_EQ(previews(combined.archive), (QStringList{QStringLiteral("newer on drive"), QStringLiteral("changed here")}));
    EXPECT_EQ(combined.duplicateCount, 0);
}

TEST(DriveCombine, TombstonesOfEitherSideRemoveRecordsAndAreKept)
{
    const auto deletedOnDrive = text(QStringLiteral("a"), 3);
    const auto deletedHere = text(QStringLiteral("b"), 2);
    CloudClipboardArchive drive;
    drive.records = {deletedHere};
    drive.deletedIDs = {deletedOnDrive.id};
    CloudClipboardArchive local;
    local.records = {deletedOnDrive, text(QStringLiteral("c"), 1)};
    local.deletedIDs = {deletedHere.id};
    const CombinedDriveArchive combined = combineDriveArchives(drive, local, true, {});
    EXPECT_EQ(previews(combined.archive), QStringList{QStringLiteral("c")});
    EXPECT_EQ(combined.archive.deletedIDs, (QSet<QUuid>{deletedOnDrive.id, deletedHere.id}));
}

TEST(DriveCombine, IdenticalContentIsCountedAndSkippedOrKept)
{
    CloudClipboardArchive drive;
    drive.records = {text(QStringLiteral("same"), 1)};
    CloudClipboardArchive local;
    local.records = {text(QStringLiteral("same"), 4), text(QStringLiteral("twice"), 3), text(QStringLiteral("twice"), 2)};
    QSet<QUuid> own;
    for (const CloudClipboardRecord& record : local.records)
        own.insert(record.id);
    // Only a record of this computer's own items holds content for it: another computer's
    // record of the same content could go with that computer's deletion.
    const CombinedDriveArchive othersCopy = combineDriveArchives(drive, local, true, own);
    EXPECT_EQ(othersCopy.duplicateCount, 1);
    EXPECT_EQ(previews(othersCopy.archive), (QStringList{QStringLiteral("same"), QStringLiteral("twice"), QStringLiteral("same")}));
    EXPECT_EQ(othersCopy.covers, (QHash<QUuid, QUuid>{{local.records[2].id, local.records[1].id}}));

    own.insert(drive.records[0].id);
    const CombinedDriveArchive skipped = combineDriveArchives(drive, local, true, own);
    EXPECT_EQ(skipped.duplicateCount, 2);
    EXPECT_EQ(previews(skipped.archive), (QStringList{QStringLiteral("twice"), QStringLiteral("same")}));
    EXPECT_EQ(skipped.covers.value(local.records[0].id), drive.records[0].id);
    const CombinedDriveArchive kept = combineDriveArchives(drive, local, false, own);
    EXPECT_EQ(kept.duplicateCount, 2);
    EXPECT_EQ(kept.archive.records.size(), 4u);
    EXPECT_TRUE(kept.covers.isEmpty());
}

} // namespace
} // namespace kelmar
