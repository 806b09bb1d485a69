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
    const CombinedDriveArchive combined = combineDriveArchives(drive, local, false);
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
    const CombinedDriveArchive combined = combineDriveArchives(drive, local, false);
    EXPECT_EQ(previews(combined.archive), QStringList{QStringLiteral("c")});
    EXPECT_EQ(combined.archive.deletedIDs, (QSet<QUuid>{deletedOnDrive.id, deletedHere.id}));
}

// Identical content under different ids is written as both records: either may leave
// Drive with a deletion of its own item. With separate copies kept they are counted.
TEST(DriveCombine, IdenticalContentUnderAnotherIdIsWrittenToo)
{
    CloudClipboardArchive drive;
    drive.records = {text(QStringLiteral("same"), 1)};
    CloudClipboardArchive local;
    local.records = {text(QStringLiteral("same"), 4), text(QStringLiteral("twice"), 3), text(QStringLiteral("twice"), 2),
                     drive.records[0]};
    for (const bool countKeptCopies : {false, true}) {
        SCOPED_TRACE(countKeptCopies ? "keeping separate copies" : "skipping identical items");
        const CombinedDriveArchive combined = combineDriveArchives(drive, local, countKeptCopies);
        EXPECT_EQ(previews(combined.archive), (QStringList{QStringLiteral("same"), QStringLiteral("twice"),
                                                            QStringLiteral("twice"), QStringLiteral("same")}));
        EXPECT_EQ(combined.duplicateCount, countKeptCopies ? 2 : 0);
    }
}

} // namespace
} // namespace kelmar
