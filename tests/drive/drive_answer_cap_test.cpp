#include "drive/drive_file_client.h"

#include "support/await_task.h"
#include "support/fake_google_server.h"
#include "support/qstring_printer.h"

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
    const auto downloaded = awaitTask(client.downloadBackup(id));
    ASSERT_TRUE(downloaded) << qPrintable(downloaded.error().description());
    ASSERT_TRUE(downloaded->has_value());
    EXPECT_EQ(downloaded->value().size(), content.size());
}

} // namespace
} // namespace kelmar
