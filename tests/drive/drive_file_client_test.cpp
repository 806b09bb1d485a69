#include "drive/drive_file_client.h"
#include "drive/google_drive_settings.h"

#include "support/await_task.h"
#include "support/fake_google_server.h"
#include "support/qstring_printer.h"

#include <QNetworkAccessManager>

#include "drive_test_names.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kelmar {
namespace {

using testing::deltaMarker;

using testing::awaitTask;
using testing::FakeGoogleServer;

const QString accessToken = QStringLiteral("ya29.test-access");
const QMap<QString, QString> archiveMarker{{"kelmarClipboardArchive", "1"}};

DriveAccessTokenSource fixedToken(QString token)
{
    return [token]() -> QCoro::Task<Expected<QString, SyncError>> { co_return token; };
}

class DriveClient : public ::testing::Test {
protected:
    FakeGoogleServer server;
    QNetworkAccessManager* session = DriveFileClient::makeSession(nullptr);
    DriveFileClient client{session, server.origin(), fixedToken(accessToken)};

    DriveClient() { server.acceptAccessToken(accessToken); }
    ~DriveClient() override
    {
        EXPECT_TRUE(server.problems().isEmpty()) << server.problems().join(QLatin1Char('\n')).toStdString();
        delete session;
    }
};

TEST_F(DriveClient, ABackupListingPagesThroughEveryFileNewestFirst)
{
    for (int index = 0; index < 250; ++index)
        server.addFile(QStringLiteral("Kelmar Clipboard Snapshot %1.json").arg(index), archiveMarker, "{}");
    server.addFile(QStringLiteral("Kelmar Clipboard History Backup.json"), {}, "{}"); // found by name alone
    server.addFile(QStringLiteral("Kelmar Clipboard Item X.json"), deltaMarker, "{}");
    server.addFile(QStringLiteral("Unrelated.json"), {}, "{}");

    const auto listed = awaitTask(client.listBackups());
    ASSERT_TRUE(listed) << qPrintable(listed.error().description());
    ASSERT_EQ(listed->size(), 251);
    EXPECT_EQ(listed->first().name, QStringLiteral("Kelmar Clipboard History Backup.json"));
    EXPECT_EQ(listed->last().name, QStringLiteral("Kelmar Clipboard Snapshot 0.json"));
    EXPECT_EQ(listed->first().size, QStringLiteral("2"));
    EXPECT_TRUE(listed->first().modifiedTime.has_value());

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_FALSE(requests.at(0).query.contains(QLatin1String("pageToken")));
    EXPECT_TRUE(requests.at(1).query.endsWith(QLatin1String("&pageToken=page-100")));
    EXPECT_TRUE(requests.at(2).query.endsWith(QLatin1String("&pageToken=page-200")));
    for (const auto& request : requests)
        EXPECT_EQ(request.header("Authorization"), "Bearer " + accessToken.toUtf8());

    const auto deltas = awaitTask(client.listDeltaFiles());
    ASSERT_TRUE(deltas);
    ASSERT_EQ(deltas->size(), 1);
    EXPECT_EQ(deltas->first().name, QStringLiteral("Kelmar Clipboard Item X.json"));
}

TEST_F(DriveClient, AListingWithoutFilesIsADecodingFailure)
{
    server.failNextDriveRequest(200, R"({"kind":"drive#fileList"})");
    const auto listed = awaitTask(client.listDeltaFiles());
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().kind(), SyncError::Kind::decoding);
}

TEST_F(DriveClient, UploadsCarryTheContentByteForByteWithTheirMarker)
{
    QByteArray content("{\"records\":[]}\r\n--Kelmar-trap\r\n", 31);
    content.append('\0');
    content.append("\xff\xfe", 2);
    ASSERT_TRUE(awaitTask(client.createBackup(content, QStringLiteral("Kelmar Clipboard Item A.json"), true)));
    ASSERT_TRUE(awaitTask(client.createBackup("[]", QStringLiteral("Kelmar Clipboard History Backup.json"), false)));

    const auto files = server.files();
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files.at(0).content, content);
    EXPECT_EQ(files.at(0).appProperties, deltaMarker);
    EXPECT_EQ(files.at(1).appProperties, archiveMarker);

    const auto upload = server.requests().at(0);
    const QByteArray boundary = upload.header("Content-Type").mid(QByteArray("multipart/related; boundary=").size());
    EXPECT_TRUE(upload.body.startsWith("--" + boundary + "\r\n"));
    EXPECT_TRUE(upload.body.endsWith("\r\n--" + boundary + "--"));
    EXPECT_NE(server.requests().at(1).header("Content-Type"), upload.header("Content-Type")) << "a fresh boundary per upload";
}

TEST_F(DriveClient, MultipartBodyIsExact)
{
    EXPECT_EQ(DriveFileClient::multipartBody("B", "{\"m\":1}", "DATA"),
              QByteArray("--B\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n{\"m\":1}"
                         "\r\n--B\r\nContent-Type: application/json\r\n\r\nDATA\r\n--B--"));
    const auto metadata = nlohmann::json::parse(DriveFileClient::uploadMetadata(QStringLiteral("n.json"), false).toStdString());
    EXPECT_EQ(metadata, nlohmann::json::parse(
                            R"({"name":"n.json","mimeType":"application/json","appProperties":{"kelmarClipboardArchive":"1"}})"));
}

TEST_F(DriveClient, ReplaceDownloadAndTrash)
{
    const QString id = server.addFile(QStringLiteral("Kelmar Clipboard History Backup.json"), archiveMarker, "old");
    ASSERT_TRUE(awaitTask(client.updateBackup(id, "new content")));
    const auto downloaded = awaitTask(client.downloadBackup(id));
    ASSERT_TRUE(downloaded);
    ASSERT_TRUE(downloaded->has_value());
    EXPECT_EQ(**downloaded, "new content");
    EXPECT_EQ(server.files().at(0).revision, 2);
    EXPECT_EQ(server.files().at(0).name, QStringLiteral("Kelmar Clipboard History Backup.json"));

    const auto listed = awaitTask(client.listBackups());
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1);
    ASSERT_TRUE(awaitTask(client.trashFile(listed->first())));
    EXPECT_TRUE(server.files().at(0).trashed);
    const auto afterTrash = awaitTask(client.listBackups());
    ASSERT_TRUE(afterTrash);
    EXPECT_TRUE(afterTrash->isEmpty());
}

TEST_F(DriveClient, DriveRefusalsBecomeTheirTexts)
{
    const QByteArray forbidden = R"({"error":{"code":403,"message":"The user does not have sufficient permissions."}})";
    server.failNextDriveRequest(403, forbidden);
    auto failed = awaitTask(client.downloadBackup(QStringLiteral("abc")));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), SyncError::Kind::driveRequestFailed);
    EXPECT_EQ(failed.error().description(), QString::fromUtf8(forbidden));

    server.failNextDriveRequest(500, QByteArray("\xff\xfe\xfd", 3));
    failed = awaitTask(client.downloadBackup(QStringLiteral("abc")));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().description(), QStringLiteral("HTTP 500"));

    server.failNextDriveRequest(404, {});
    failed = awaitTask(client.downloadBackup(QStringLiteral("abc")));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().description(), QString());

    DriveFileClient stranger(session, server.origin(), fixedToken(QStringLiteral("unknown-token")));
    const auto unauthorised = awaitTask(stranger.listBackups());
    ASSERT_FALSE(unauthorised);
    EXPECT_TRUE(unauthorised.error().description().contains(QLatin1String("invalid authentication")));
}

TEST_F(DriveClient, FileIDsThatCouldBendThePathNeverLeave)
{
    for (const QString& id : {QString(), QStringLiteral("../about"), QStringLiteral("a/b"), QStringLiteral("a?alt=media"),
                              QStringLiteral("a%2Fb"), QStringLiteral("ä"), QStringLiteral("a b")}) {
        SCOPED_TRACE(id.toStdString());
        const auto downloaded = awaitTask(client.downloadBackup(id));
        ASSERT_TRUE(downloaded);
        EXPECT_FALSE(downloaded->has_value());
        const auto updated = awaitTask(client.updateBackup(id, "x"));
        ASSERT_FALSE(updated);
        EXPECT_EQ(updated.error().kind(), SyncError::Kind::invalidServerResponse);
        const auto trashed = awaitTask(client.trashFile(ClipboardDriveBackup{id, QStringLiteral("n"), {}, {}}));
        ASSERT_FALSE(trashed);
    }
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(isDriveFileID(QStringLiteral("1AbC_d-9")));
}

TEST_F(DriveClient, TokenFailuresPropagateWithoutARequest)
{
    DriveFileClient signedOut(session, server.origin(), []() -> QCoro::Task<Expected<QString, SyncError>> {
        co_return unexpected(SyncError(SyncError::Kind::missingRefreshToken));
    });
    const auto listed = awaitTask(signedOut.listBackups());
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().description(), QStringLiteral("Google did not return a refresh token. Try signing in again."));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(DriveClient, AnUntrustedCertificateIsRefused)
{
    const QByteArray trusted = qgetenv("KELMAR_TEST_TLS_ROOT");
    qunsetenv("KELMAR_TEST_TLS_ROOT");
    const auto listed = awaitTask(client.listBackups());
    qputenv("KELMAR_TEST_TLS_ROOT", trusted);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().kind(), SyncError::Kind::transport);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(DriveClient, PlainHttpToARemoteHostIsNeverUsed)
{
    DriveFileClient plain(session, QUrl(QStringLiteral("http://www.googleapis.com")), fixedToken(accessToken));
    const auto listed = awaitTask(plain.listBackups());
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().kind(), SyncError::Kind::notConfigured);
}

TEST(GoogleDriveEndpoints, OnlyHttpsOrLoopbackLiterals)
{
    const struct {
        const char* url;
        bool accepted;
    } cases[] = {
        {"https://www.googleapis.com", true},   {"https://127.0.0.1:8443", true}, {"http://127.0.0.1:8080", true},
        {"http://[::1]:8080", true},            {"http://localhost:8080", false}, {"http://www.googleapis.com", false},
        {"http://0.0.0.0:80", false},           {"ftp://127.0.0.1", false},       {"https://user@www.googleapis.com", false},
        {"not a url", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GoogleDriveSettings::isAcceptedEndpoint(QUrl(QString::fromUtf8(c.url))), c.accepted) << c.url;
}

} // namespace
} // namespace kelmar
