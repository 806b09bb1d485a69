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

    // Files past their caps come at a fast link's speed rather than the loopback's, and are
    // far larger than what the connection itself can hold: the kernel's buffers at both ends
    // take in up to tens of megabytes (a receive buffer may grow to 32 MiB) before the
    // client closes. A client that stops at its cap has stopped long before half of such a
    // file is sent, however busy the machine; one that reads on takes it whole. How soon
    // the client notices its cap is checked where the reply is weighed.
    static constexpr qint64 pastEveryBuffer = qint64(256) * 1024 * 1024;
    void atLinkSpeed(const QString& id) { server.paceGeneratedFile(id, qint64(32) * 1024 * 1024); }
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
    constexpr qint64 size = pastEveryBuffer;
    for (const bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "length announced" : "length not announced");
        const QString id = server.addGeneratedFile(QStringLiteral("Kelmar Clipboard History Backup.json"), {}, "{", size,
                                                   qint64(1024), announced);
        atLinkSpeed(id);
        const auto downloaded = awaitTask(client.downloadBackup(id, cap));
        ASSERT_FALSE(downloaded);
        EXPECT_EQ(downloaded.error().kind(), SyncError::Kind::backupTooLarge);
        EXPECT_EQ(downloaded.error().description(), QStringLiteral("This clipboard backup is too large for this version to read."));
        ASSERT_TRUE(testing::waitUntil([&] { return !server.sendsGeneratedFile(); }, 20'000));
        EXPECT_LT(server.generatedBytesSent(id), size / 2) << "the transfer went on past the cap";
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

// Google serves some downloads from its content hosts through a redirect, whose address
// has no "alt": the file keeps the cap its caller gave (not a JSON answer's), is read as
// it comes and stops there, whether the answer announces its length or not.
TEST_F(DriveAnswerCap, ARedirectedFileKeepsItsOwnCap)
{
    constexpr qint64 cap = 4 * DriveFileClient::maximumJsonAnswerBytes;
    constexpr qint64 past = pastEveryBuffer;
    const QByteArray start = R"({"version":1,"records":[],"deletedIDs":[]})";
    for (const bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "length announced" : "length not announced");
        const auto redirected = [&](qint64 size) {
            const QString id = server.addGeneratedFile(QStringLiteral("Kelmar Clipboard History Backup.json"), {}, start, size,
                                                       {}, announced);
            server.redirectDownload(id, server.origin().resolved(QUrl(FakeGoogleServer::contentPath(id))).toEncoded());
            return id;
        };
        const QString within = redirected(cap / 2);
        const auto downloaded = awaitTask(client.downloadBackup(within, cap));
        ASSERT_TRUE(downloaded) << qPrintable(downloaded.error().description());
        ASSERT_TRUE(downloaded->has_value());
        EXPECT_EQ(downloaded->value().size(), cap / 2);
        EXPECT_TRUE(downloaded->value().startsWith(start));

        const QString beyond = redirected(past);
        atLinkSpeed(beyond);
        const auto stopped = awaitTask(client.downloadBackup(beyond, cap));
        ASSERT_FALSE(stopped);
        EXPECT_EQ(stopped.error().kind(), SyncError::Kind::backupTooLarge);
        ASSERT_TRUE(testing::waitUntil([&] { return !server.sendsGeneratedFile(); }, 20'000));
        EXPECT_LT(server.generatedBytesSent(beyond), past / 2) << "the transfer went on past the cap";
    }
    bool followed = false;
    for (const FakeGoogleServer::Request& request : server.requests())
        followed = followed || request.path.startsWith(QStringLiteral("/content/"));
    EXPECT_TRUE(followed);
}

} // namespace
} // namespace kelmar
