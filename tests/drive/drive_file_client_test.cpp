#include "drive/drive_download_redirects.h"
#include "drive/clipboard_drive_record_limits.h"
#include "drive/drive_file_client.h"
#include "drive/google_error_answer.h"
#include "drive/google_drive_settings.h"

#include "support/await_task.h"
#include "support/captured_log.h"
#include "support/fake_google_server.h"
#include "support/qstring_printer.h"
#include "support/wait_until.h"

#include <QNetworkAccessManager>

#include "drive_test_names.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kelmar {
namespace {

using testing::archiveMarker;
using testing::deltaMarker;

using testing::awaitTask;
using testing::FakeGoogleServer;

const QString accessToken = QStringLiteral("ya29.test-access");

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

    // Several pages are gone through twice: a change between two pages may skip a file.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 6);
    for (const int first : {0, 3}) {
        EXPECT_FALSE(requests.at(first).query.contains(QLatin1String("pageToken")));
        // Each next page is asked for with the token the answer before it gave.
        EXPECT_TRUE(requests.at(first + 1).query.contains(QLatin1String("&pageToken=")));
        EXPECT_TRUE(requests.at(first + 2).query.contains(QLatin1String("&pageToken=")));
        EXPECT_NE(requests.at(first + 1).query, requests.at(first + 2).query);
    }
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

TEST_F(DriveClient, AFileThatAChangeBetweenPagesGivesAgainIsListedOnce)
{
    // Page tokens that name a place in the listing: a dated backup saved between two pages
    // moves every file one place on, so the file the first page ended with comes again.
    server.setListingPageLimit(1);
    server.setPageTokensByPlace(true);
    const QString older = server.addFile(QStringLiteral("Kelmar Clipboard Snapshot 1.json"), archiveMarker, "{}");
    const QString main = server.addFile(QStringLiteral("Kelmar Clipboard History Backup.json"), {}, "{}");
    int pages = 0;
    QString newer;
    server.interceptDriveRequests([&](const FakeGoogleServer::Request&) {
        if (++pages == 2)
            newer = server.addFile(QStringLiteral("Kelmar Clipboard Snapshot 2.json"), archiveMarker, "{}");
        return FakeGoogleServer::Interception{};
    });

    const auto listed = awaitTask(client.listBackups());
    ASSERT_TRUE(listed) << qPrintable(listed.error().description());
    QStringList ids;
    for (const ClipboardDriveBackup& file : *listed)
        ids.append(file.id);
    EXPECT_EQ(ids, (QStringList{newer, main, older}));
}

TEST_F(DriveClient, AFileThatATrashBetweenPagesSkipsIsListedStill)
{
    // Page tokens that name a place in the listing: a file trashed after the first page
    // moves every later file one place back, so the one the second page would start with
    // is given by no page.
    server.setListingPageLimit(1);
    server.setPageTokensByPlace(true);
    const QString trashed = server.addFile(QStringLiteral("Kelmar Clipboard Item A.json"), deltaMarker, "{}");
    const QString skipped = server.addFile(QStringLiteral("Kelmar Clipboard Deletions.json"), deltaMarker, "{}");
    const QString last = server.addFile(QStringLiteral("Kelmar Clipboard Item B.json"), deltaMarker, "{}");
    server.holdDriveAnswers([](const FakeGoogleServer::Request& request) {
        return request.method == "GET" && request.query.contains(QLatin1String("pageToken="));
    });
    auto listing = client.listDeltaFiles();
    ASSERT_TRUE(testing::waitUntil([&] { return server.heldAnswers() == 1; }, 20'000));
    ClipboardDriveBackup first;
    first.id = trashed;
    first.name = QStringLiteral("Kelmar Clipboard Item A.json");
    ASSERT_TRUE(awaitTask(client.trashFile(first)));
    server.releaseDriveAnswers();

    const auto listed = awaitTask(std::move(listing));
    ASSERT_TRUE(listed) << qPrintable(listed.error().description());
    QStringList ids;
    for (const ClipboardDriveBackup& file : *listed)
        ids.append(file.id);
    EXPECT_TRUE(ids.contains(skipped)) << qPrintable(ids.join(QLatin1Char(' ')));
    EXPECT_TRUE(ids.contains(last)) << qPrintable(ids.join(QLatin1Char(' ')));
}

TEST_F(DriveClient, UploadsCarryTheContentByteForByteWithTheirMarker)
{
    QByteArray content("{\"records\":[]}\r\n--Kelmar-trap\r\n", 31);
    content.append('\0');
    content.append("\xff\xfe", 2);
    const auto item = awaitTask(client.createBackup(content, QStringLiteral("Kelmar Clipboard Item A.json"), true));
    ASSERT_TRUE(item);
    ASSERT_TRUE(awaitTask(client.createBackup("[]", QStringLiteral("Kelmar Clipboard History Backup.json"), false)));

    const auto files = server.files();
    ASSERT_EQ(files.size(), 2);
    ASSERT_TRUE(item->has_value());
    EXPECT_EQ((*item)->file.id, files.at(0).id) << "the new file's revision, from Drive's answer";
    EXPECT_EQ((*item)->file.size, QString::number(content.size()));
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
    const auto downloaded = awaitTask(client.downloadBackup(id, DriveBackupFileSize::largestFileBytes));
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
    auto failed = awaitTask(client.downloadBackup(QStringLiteral("abc"), DriveBackupFileSize::largestFileBytes));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), SyncError::Kind::driveRequestFailed);
    EXPECT_EQ(failed.error().description(),
              QStringLiteral("Google answered HTTP 403: The user does not have sufficient permissions."));

    server.failNextDriveRequest(500, QByteArray("\xff\xfe\xfd", 3));
    failed = awaitTask(client.downloadBackup(QStringLiteral("abc"), DriveBackupFileSize::largestFileBytes));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().description(), QStringLiteral("Google answered HTTP 500."));

    server.failNextDriveRequest(404, {});
    failed = awaitTask(client.downloadBackup(QStringLiteral("abc"), DriveBackupFileSize::largestFileBytes));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().description(), QStringLiteral("Google answered HTTP 404."));

    DriveFileClient stranger(session, server.origin(), fixedToken(QStringLiteral("unknown-token")));
    const auto unauthorised = awaitTask(stranger.listBackups());
    ASSERT_FALSE(unauthorised);
    EXPECT_TRUE(unauthorised.error().description().contains(QLatin1String("invalid authentication")));
}

// A refusal's body holds whatever the server likes, an echo of what was sent among it:
// the log keeps the status and Google's reason, never the body.
TEST_F(DriveClient, ARefusalIsLoggedByItsStatusAndReasonNeverByItsBody)
{
    const QByteArray marker = "BODY-MARKER-7F3A";
    const struct {
        const char* name;
        int status;
        QByteArray body;
        const char* logged;
    } cases[] = {
        {"Drive's error document", 403,
         R"({"error":{"code":403,"message":"Rate Limit Exceeded","errors":[{"domain":"usageLimits","reason":)"
         R"("rateLimitExceeded","extendedHelp":"https://example.test/BODY-MARKER-7F3A"}],"status":"PERMISSION_DENIED"},)"
         R"("echo":"BODY-MARKER-7F3A"})",
         "status 403, reason rateLimitExceeded"},
        {"only a status", 404, R"({"error":{"code":404,"message":"File not found.","status":"NOT_FOUND","details":["BODY-MARKER-7F3A"]}})",
         "status 404, reason NOT_FOUND"},
        {"a reason that is no plain word", 400, R"({"error":{"errors":[{"reason":"BODY-MARKER-7F3A\nkelmar.drive: forged"}]}})",
         "status 400, no reason given"},
        // Only a whole reason word counts: a sentence is not cut to its first word.
        {"a sentence where the status stands", 400, R"({"error":{"message":"Bad request","status":"Bad request BODY-MARKER-7F3A"}})",
         "status 400, no reason given"},
        {"an HTML page", 502, "<html><body>BODY-MARKER-7F3A</body></html>", "status 502, no reason given"},
        {"bytes that are not UTF-8", 500, QByteArray("\xff\xfe BODY-MARKER-7F3A"), "status 500, no reason given"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::CapturedLog log;
        server.failNextDriveRequest(c.status, c.body);
        const auto listed = awaitTask(client.listBackups());
        ASSERT_FALSE(listed);
        EXPECT_FALSE(listed.error().description().contains(QLatin1String(marker)));
        EXPECT_EQ(log.linesContaining(QStringLiteral("kelmar.drive: Drive refused a request: ") + QLatin1String(c.logged)).size(), 1)
            << log.lines().join(u'\n').toStdString();
        EXPECT_FALSE(log.contains(QLatin1String(marker))) << log.lines().join(u'\n').toStdString();
    }
}

TEST(GoogleAnswers, TheStatusLineShowsGooglesMessageOnOneLineWithTheStatus)
{
    const struct {
        const char* name;
        int status;
        QByteArray body;
        const char* shown;
    } cases[] = {
        {"Drive's error, pretty-printed", 403,
         "{\n  \"error\": {\n    \"errors\": [{\"domain\": \"usageLimits\"}],\n    \"code\": 403,\n"
         "    \"message\": \"User rate limit exceeded.\"\n  }\n}\n",
         "Google answered HTTP 403: User rate limit exceeded."},
        {"a message over several lines", 400, R"({"error":{"message":"Bad\r\nrequest:\tfield\n\n  x"}})",
         "Google answered HTTP 400: Bad request: field x"},
        {"the token endpoint's description", 400,
         R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})",
         "Google answered HTTP 400: Token has been expired or revoked."},
        {"the token endpoint's error alone", 401, R"({"error":"invalid_client"})", "Google answered HTTP 401: invalid_client"},
        {"an HTML page", 502, "<html><body>Bad Gateway</body></html>", "Google answered HTTP 502."},
        {"no body", 404, "", "Google answered HTTP 404."},
        {"a message that is not text", 500, R"({"error":{"message":42}})", "Google answered HTTP 500."},
        {"bytes that are not UTF-8", 500, QByteArray("\xff\xfe\xfd", 3), "Google answered HTTP 500."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(googleAnswerText(c.status, c.body), QString::fromUtf8(c.shown));
    }
    const QString longMessage(1000, QLatin1Char('m'));
    const QString shown = googleAnswerText(400, R"({"error":{"message":")" + longMessage.toUtf8() + "\"}}");
    EXPECT_LT(shown.size(), 350);
    EXPECT_TRUE(shown.endsWith(QStringLiteral("…")));
    // Cut where a character of two UTF-16 units stands: it goes whole.
    const QString emoji = QString(299, QLatin1Char('m')) + QString(10, QLatin1Char('x')).replace(u'x', QStringLiteral("\U0001F600"));
    const QString cut = googleAnswerText(400, R"({"error":{"message":")" + emoji.toUtf8() + "\"}}");
    EXPECT_TRUE(cut.isValidUtf16());
    EXPECT_TRUE(cut.endsWith(QString(299, QLatin1Char('m')) + QStringLiteral("…"))) << cut.right(10).toStdString();
}

// A Drive client that counts its token renewals; each renewal hands out `renewed`.
struct RenewingClient {
    int renewals = 0;
    std::optional<QString> renewed;
    DriveAccessTokenRenewal renewal()
    {
        return [this]() -> QCoro::Task<Expected<QString, SyncError>> {
            ++renewals;
            if (!renewed)
                co_return unexpected(SyncError(SyncError::Kind::tokenRequestFailed,
                                               QStringLiteral("Google answered HTTP 400: Token has been expired or revoked.")));
            const QString token = *renewed;
            co_return token;
        };
    }
};

TEST_F(DriveClient, ATokenDriveRefusesIsRenewedOnceAndTheRequestSentOnceMore)
{
    const QByteArray refused = R"({"error":{"code":401,"message":"Request had invalid authentication credentials."}})";
    const struct {
        const char* name;
        bool revoked;       // the token ends early
        int refusals;       // 401 answers in a row from the server otherwise
        std::optional<QString> renewed;
        int requests;
        const char* failure; // nullptr: the upload arrives
    } cases[] = {
        {"ended early, renewed", true, 0, QStringLiteral("ya29.renewed"), 2, nullptr},
        {"refused again after renewal", false, 2, QStringLiteral("ya29.renewed"), 2,
         "Google answered HTTP 401: Request had invalid authentication credentials."},
        {"renewal refused", true, 0, std::nullopt, 1, "Google answered HTTP 400: Token has been expired or revoked."},
        {"accepted at once", false, 0, QStringLiteral("ya29.renewed"), 1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeGoogleServer drive;
        drive.acceptAccessToken(accessToken);
        drive.acceptAccessToken(QStringLiteral("ya29.renewed"));
        if (c.revoked)
            drive.revokeAccessToken(accessToken);
        if (c.refusals > 0)
            drive.failNextDriveRequest(401, refused, 0, c.refusals);
        RenewingClient renewing;
        renewing.renewed = c.renewed;
        DriveFileClient renewingClient(session, drive.origin(), fixedToken(accessToken), renewing.renewal());
        const QByteArray content = "{\"version\":1}";
        const auto created = awaitTask(renewingClient.createBackup(content, QStringLiteral("n.json"), true));
        EXPECT_EQ(drive.requests().size(), c.requests);
        EXPECT_EQ(renewing.renewals, c.requests - 1 + (c.renewed ? 0 : 1));
        if (c.failure) {
            ASSERT_FALSE(created);
            EXPECT_EQ(created.error().description(), QString::fromUtf8(c.failure));
            EXPECT_TRUE(drive.liveFiles().isEmpty());
        } else {
            ASSERT_TRUE(created) << created.error().description().toStdString();
            ASSERT_EQ(drive.liveFiles().size(), 1);
            EXPECT_EQ(drive.liveFiles().first().content, content) << "the retry carries the same body";
            EXPECT_EQ(drive.requests().last().header("Authorization"),
                      "Bearer " + (c.requests == 2 ? QByteArray("ya29.renewed") : accessToken.toUtf8()));
        }
        EXPECT_TRUE(drive.problems().isEmpty());
    }
}

TEST_F(DriveClient, DownloadsFollowHttpsRedirectsToGoogleHostsOnlyAndTheTokenStaysWithItsOrigin)
{
    const QByteArray content = R"({"version":1,"records":[],"deletedIDs":[]})";
    const QString id = server.addFile(QStringLiteral("Kelmar Clipboard History Backup.json"), archiveMarker, content);
    const QString origin = server.origin().toString();
    const QString otherHost = QStringLiteral("https://localhost:%1").arg(server.origin().port());
    const struct {
        const char* name;
        QString location;
        bool followed;
        bool tokenSent; // on the redirected request
    } cases[] = {
        {"same origin, relative", FakeGoogleServer::contentPath(id), true, true},
        {"same origin, absolute", origin + FakeGoogleServer::contentPath(id), true, true},
        {"another host", otherHost + FakeGoogleServer::contentPath(id), true, false},
        {"not https", QStringLiteral("http://localhost:%1").arg(server.origin().port()) + FakeGoogleServer::contentPath(id),
         false, false},
        {"a host outside Google", QStringLiteral("https://drive.example.com") + FakeGoogleServer::contentPath(id), false, false},
        {"a look-alike host", QStringLiteral("https://googleusercontent.com.example.net/x"), false, false},
        {"user information", QStringLiteral("https://user@127.0.0.1:%1").arg(server.origin().port()) + FakeGoogleServer::contentPath(id),
         false, false},
        {"a loop", origin + QStringLiteral("/drive/v3/files/") + id + QStringLiteral("?alt=media"), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.redirectDownload(id, c.location.toUtf8());
        server.clearRequests();
        const auto downloaded = awaitTask(client.downloadBackup(id, DriveBackupFileSize::largestFileBytes));
        const auto requests = server.requests();
        if (c.followed) {
            ASSERT_TRUE(downloaded) << downloaded.error().description().toStdString();
            ASSERT_TRUE(downloaded->has_value());
            EXPECT_EQ(**downloaded, content);
            ASSERT_EQ(requests.size(), 2);
            EXPECT_EQ(requests.at(1).path, FakeGoogleServer::contentPath(id));
            EXPECT_EQ(requests.at(1).header("Authorization").isEmpty(), !c.tokenSent);
        } else {
            ASSERT_FALSE(downloaded);
            EXPECT_EQ(downloaded.error().description(),
                      QStringLiteral("Google Drive redirected a download to an address outside Google, so it was not followed."));
            for (const auto& request : requests)
                EXPECT_NE(request.path, FakeGoogleServer::contentPath(id));
        }
    }
}

TEST(DriveRedirects, GoogleHostsAreFollowedFromGoogleAndNothingElse)
{
    const QUrl google(QStringLiteral("https://www.googleapis.com"));
    const struct {
        const char* target;
        bool followed;
    } cases[] = {
        {"https://doc-0s-8c-docs.googleusercontent.com/docs/securesc/x", true},
        {"https://drive.usercontent.google.com/download?id=x", true},
        {"https://content.googleapis.com/drive/v3/files/x", true},
        {"https://www.googleapis.com/drive/v3/files/x", true},
        {"https://googleusercontent.com/x", false},
        {"https://evilgoogleusercontent.com/x", false},
        {"https://googleusercontent.com.example.net/x", false},
        {"http://doc-0s-8c-docs.googleusercontent.com/x", false},
        {"https://127.0.0.1/x", false},
        {"https://localhost/x", false},
        {"https://user:secret@drive.google.com/x", false},
        {"ftp://drive.google.com/x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isFollowedDriveRedirect(google, QUrl(QString::fromUtf8(c.target))), c.followed) << c.target;
}

TEST_F(DriveClient, FileIDsThatCouldBendThePathNeverLeave)
{
    for (const QString& id : {QString(), QStringLiteral("../about"), QStringLiteral("a/b"), QStringLiteral("a?alt=media"),
                              QStringLiteral("a%2Fb"), QStringLiteral("ä"), QStringLiteral("a b")}) {
        SCOPED_TRACE(id.toStdString());
        const auto downloaded = awaitTask(client.downloadBackup(id, DriveBackupFileSize::largestFileBytes));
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
