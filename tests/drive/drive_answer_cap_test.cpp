#include "drive/clipboard_drive_record_limits.h"
#include "drive/drive_file_client.h"

#include "support/await_task.h"
#include "support/fake_google_server.h"
#include "support/qstring_printer.h"
#include "support/wait_until.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using testing::awaitTask;
using testing::FakeGoogleServer;

const QString cappedAccessToken = QStringLiteral("ya29.capped-access");

// Drive's JSON answers are read up to a cap no real answer reaches; a file's content is not.
class DriveAnswerCap : public ::testing::Test {
protected:
    FakeGoogleServer server;
    QNetworkAccessManager* session = DriveFileClient::makeSession(nullptr);
    DriveFileClient client{session, server.origin(), []() -> QCoro::Task<Expected<QString, SyncError>> {
                               co_return cappedAccessToken;
                           }};

    DriveAnswerCap() { server.acceptAccessToken(cappedAccessToken); }
    ~DriveAnswerCap() override { delete session; }
};

TEST_F(DriveAnswerCap, JsonAnswersPastTheCapAreRefused)
{
    const QByteArray oversized(DriveFileClient::maximumJsonAnswerBytes + 1, ' ');
    for (const int status : {200, 403, 500}) {
        SCOPED_TRACE(status);
        server.failNextDriveRequest(status, oversized);
        const auto listed = awaitTask(client.listBackups());
        ASSERT_FALSE(listed);
        EXPECT_EQ(listed.error().description(), QStringLiteral("Google returned an invalid server response."));
    }
    // An answer within the cap is read as before.
    const auto listed = awaitTask(client.listBackups());
    ASSERT_TRUE(listed) << qPrintable(listed.error().description());
}

TEST_F(DriveAnswerCap, AFileLargerThanTheCapStillDownloads)
{
    const QByteArray content(DriveFileClient::maximumJsonAnswerBytes + 4096, 'k');
    const QString id = server.addFile(QStringLiteral("Kelmar Clipboard History Backup.json"), {}, content);
    const auto downloaded = awaitTask(client.downloadBackup(id, DriveBackupFileSize::largestFileBytes));
    ASSERT_TRUE(downloaded) << qPrintable(downloaded.error().description());
    ASSERT_TRUE(downloaded->has_value());
    EXPECT_EQ(downloaded->value().size(), content.size());
}

// A file's content is read as it comes and never past the cap its caller gives: the
// transfer stops there, whether its answer announced its length or not (and whatever the
// listing said).
TEST_F(DriveAnswerCap, AFilePastItsCapStopsDownloadingThere)
{
    constexpr qint64 cap = 1024 * 1024;
    constexpr qint64 size = qint64(128) * 1024 * 1024;
    for (const bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "length announced" : "length not announced");
        const QString id = server.addGeneratedFile(QStringLiteral("Kelmar Clipboard History Backup.json"), {}, "{", size,
                                                   qint64(1024), announced);
        const auto downloaded = awaitTask(client.downloadBackup(id, cap));
        ASSERT_FALSE(downloaded);
        EXPECT_EQ(downloaded.error().kind(), SyncError::Kind::backupTooLarge);
        EXPECT_EQ(downloaded.error().description(), QStringLiteral("This clipboard backup is too large for this version to read."));
        ASSERT_TRUE(testing::waitUntil([&] { return !server.sendsGeneratedFile(); }, 20'000));
        EXPECT_LT(server.generatedBytesSent(id), size / 4) << "the transfer went on past the cap";
    }
    // Within its cap a file comes whole, read as it arrives.
    const QByteArray start = R"({"version":1,"records":[],"deletedIDs":[]})";
    const QString id = server.addGeneratedFile(QStringLiteral("Kelmar Clipboard History Backup.json"), {}, start, cap, {}, false);
    const auto downloaded = awaitTask(client.downloadBackup(id, cap));
    ASSERT_TRUE(downloaded) << qPrintable(downloaded.error().description());
    ASSERT_TRUE(downloaded->has_value());
    EXPECT_EQ(downloaded->value().size(), cap);
    EXPECT_TRUE(downloaded->value().startsWith(start));
}

} // namespace
} // namespace kelmar
