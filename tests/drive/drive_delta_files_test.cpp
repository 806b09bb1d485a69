#include "drive/clipboard_drive_delta_files.h"
#include "drive/drive_file_client.h"

#include "history/cloud_clipboard_archive_files.h"
#include "support/await_task.h"
#include "support/fake_google_server.h"
#include "support/qstring_printer.h"

#include <QNetworkAccessManager>

#include "drive_test_names.h"

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using testing::deletionsName;
using testing::deltaMarker;
using testing::archiveOf;
using testing::textRecord;

using testing::awaitTask;
using testing::FakeGoogleServer;



class DeltaFiles : public ::testing::Test {
protected:
    FakeGoogleServer server;
    QNetworkAccessManager* session = DriveFileClient::makeSession(nullptr);
    DriveFileClient client{session, server.origin(), [] () -> QCoro::Task<Expected<QString, SyncError>> {
                               co_return QStringLiteral("token");
                           }};
    ClipboardDriveDeltaFiles files;

    DeltaFiles() { server.acceptAccessToken(QStringLiteral("token")); }
    ~DeltaFiles() override
    {
        EXPECT_TRUE(server.problems().isEmpty()) << server.problems().join(QLatin1Char('\n')).toStdString();
        delete session;
    }

    QString addItemFile(const CloudClipboardRecord& record)
    {
        return server.addFile(CloudClipboardArchiveFiles::deltaFileName(record.id), deltaMarker, archiveOf({record}));
    }
};

TEST_F(DeltaFiles, SeveralDeletionsFilesAreReadAsOneAndANewOneHoldsThemAll)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
    const QString first = server.addFile(deletionsName, deltaMarker, archiveOf({}, {a}));
    const QString second = server.addFile(deletionsName, deltaMarker, archiveOf({}, {b}));
    ASSERT_LT(first, second);
    ASSERT_TRUE(awaitTask(files.refresh(client)));
    EXPECT_EQ(files.deltaStorageBytes(), server.files().at(0).content.size() + server.files().at(1).content.size());

    const auto loaded = awaitTask(files.loadDeletedIDs(client));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, (QSet<QUuid>{a, b}));

    const QSet<QUuid> all{a, b, c};
    ASSERT_TRUE(awaitTask(files.saveDeletedIDs(client, all)));
    EXPECT_EQ(files.cachedDeltaDeletedIDs(), (QSet<QUuid>{a, b, c}));
    // None is written over (a slower write could land after it); a new one holds them all.
    const auto stored = server.files();
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored.at(0).revision, 1);
    EXPECT_EQ(stored.at(1).revision, 1);
    EXPECT_EQ(stored.at(2).name, deletionsName);
    EXPECT_EQ(CloudClipboardArchive::decode(stored.at(2).content)->deletedIDs, (QSet<QUuid>{a, b, c}));

    // Once listed and read, the ones it holds go to the trash.
    ASSERT_TRUE(awaitTask(files.refresh(client)));
    ASSERT_TRUE(awaitTask(files.loadDeletedIDs(client)));
    ASSERT_TRUE(awaitTask(files.trashHeldDeletionsFiles(client)));
    const auto tidied = server.files();
    EXPECT_TRUE(tidied.at(0).trashed);
    EXPECT_TRUE(tidied.at(1).trashed);
    EXPECT_FALSE(tidied.at(2).trashed);
    // Saving what they hold already writes nothing.
    ASSERT_TRUE(awaitTask(files.refresh(client)));
    ASSERT_TRUE(awaitTask(files.saveDeletedIDs(client, QSet<QUuid>{a})));
    EXPECT_EQ(server.files().size(), 3);
}

TEST_F(DeltaFiles, WithoutADeletionsFileOneIsCreated)
{
    ASSERT_TRUE(awaitTask(files.refresh(client)));
    const auto loaded = awaitTask(files.loadDeletedIDs(client));
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->isEmpty());
    const QUuid gone = QUuid::createUuid();
    const QSet<QUuid> deleted{gone};
    ASSERT_TRUE(awaitTask(files.saveDeletedIDs(client, deleted)));
    ASSERT_EQ(server.files().size(), 1);
    EXPECT_EQ(server.files().at(0).name, deletionsName);
    EXPECT_EQ(server.files().at(0).appProperties, deltaMarker);
}

TEST_F(DeltaFiles, AnUnreadableDeletionsFileIsSkippedNamedOnceAndNeverWrittenOver)
{
    const QByteArray later = R"({"version":2,"records":[],"deletedIDs":[]})";
    const QString laterID = server.addFile(deletionsName, deltaMarker, later);
    ASSERT_TRUE(awaitTask(files.refresh(client)));
    const auto loaded = awaitTask(files.loadDeletedIDs(client));
    ASSERT_TRUE(loaded) << loaded.error().description().toStdString();
    EXPECT_TRUE(loaded->isEmpty());
    const QList<ClipboardDriveBackup> found = files.takeFoundUnreadable();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.front().id, laterID);
    EXPECT_TRUE(files.takeFoundUnreadable().isEmpty()) << "named once";

    // The deletions go to a new file beside it; reading again skips it without a download.
    const QUuid gone = QUuid::createUuid();
    ASSERT_TRUE(awaitTask(files.saveDeletedIDs(client, {gone})));
    ASSERT_TRUE(awaitTask(files.refresh(client)));
    server.clearRequests();
    const auto again = awaitTask(files.loadDeletedIDs(client));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, QSet<QUuid>{gone});
    int downloads = 0;
    for (const auto& request : server.requests())
        downloads += request.query == QLatin1String("alt=media") ? 1 : 0;
    EXPECT_EQ(downloads, 1);
    EXPECT_TRUE(files.takeFoundUnreadable().isEmpty());
    int deletionsFiles = 0;
    for (const auto& file : server.liveFiles()) {
        deletionsFiles += file.name == deletionsName ? 1 : 0;
        if (file.id == laterID) {
            EXPECT_EQ(file.content, later);
        }
    }
    EXPECT_EQ(deletionsFiles, 2);
}

TEST_F(DeltaFiles, MissingRecordsAreLoadedAndMergedIntoThePreview)
{
    const auto kept = textRecord(QStringLiteral("kept"), 300, true);
    const auto deleted = textRecord(QStringLiteral("deleted"), 400, true);
    auto replacing = textRecord(QStringLiteral("newer copy"), 100, true);
    const auto base = textRecord(QStringLiteral("base only"), 200, true);
    auto replaced = replacing;
    replaced.preview = QStringLiteral("old copy");
    addItemFile(kept);
    addItemFile(deleted);
    addItemFile(replacing);
    // A file whose record id is not the one its name carries stores nothing.
    server.addFile(CloudClipboardArchiveFiles::deltaFileName(QUuid::createUuid()), deltaMarker, archiveOf({base}));
    server.addFile(deletionsName, deltaMarker, archiveOf({}, {deleted.id}));

    ASSERT_TRUE(awaitTask(files.loadMissingRecords(client)));
    EXPECT_EQ(files.cachedDeltaRecords().size(), 3);

    CloudClipboardArchive main;
    main.records = {replaced, base};
    const auto preview = files.mergedPreviewRecords(main);
    ASSERT_EQ(preview.size(), 3u);
    EXPECT_EQ(preview.at(0), kept);
    EXPECT_EQ(preview.at(1), base);
    EXPECT_EQ(preview.at(2).preview, QStringLiteral("newer copy"));

    // Known records are not downloaded again.
    server.clearRequests();
    ASSERT_TRUE(awaitTask(files.loadMissingRecords(client)));
    for (const auto& request : server.requests())
        EXPECT_FALSE(request.query == QLatin1String("alt=media") && request.path.contains(server.files().at(0).id));
}

TEST(DeltaFileRules, NamesAndRevisions)
{
    const QUuid id = QUuid::createUuid();
    EXPECT_EQ(ClipboardDriveDeltaFiles::deltaRecordID({"x", CloudClipboardArchiveFiles::deltaFileName(id), {}, {}}), id);
    EXPECT_FALSE(ClipboardDriveDeltaFiles::deltaRecordID({"x", deletionsName, {}, {}}));
    EXPECT_FALSE(ClipboardDriveDeltaFiles::deltaRecordID({"x", QStringLiteral("Kelmar Clipboard Item nope.json"), {}, {}}));

    const ClipboardDriveBackup file{"a", "n", QStringLiteral("t"), QStringLiteral("1")};
    EXPECT_TRUE(ClipboardDriveDeltaFiles::matches(file, {"a", "other name", QStringLiteral("t"), QStringLiteral("1")}));
    EXPECT_FALSE(ClipboardDriveDeltaFiles::matches(file, {"a", "n", std::nullopt, QStringLiteral("1")}));
    EXPECT_FALSE(ClipboardDriveDeltaFiles::matches(file, {"a", "n", QStringLiteral("t"), QStringLiteral("2")}));
    EXPECT_TRUE(ClipboardDriveDeltaFiles::matches({"a", "n", {}, {}}, {"a", "m", {}, {}}));
}

TEST(DeltaFileRules, AnArchiveOverTheLimitIsRefusedOffTheGuiThread)
{
    CloudClipboardArchive big;
    for (int index = 0; index < CloudClipboardArchive::maximumRecordCount + 1; ++index)
        big.records.push_back(textRecord(QStringLiteral("x"), index, true));
    const QByteArray bytes = awaitTask(ClipboardDriveDeltaFiles::encodeArchiveOffGuiThread(big));
    const auto decoded = awaitTask(ClipboardDriveDeltaFiles::decodeArchiveOffGuiThread(bytes));
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().kind(), SyncError::Kind::invalidBackup);
}

} // namespace
} // namespace kelmar
