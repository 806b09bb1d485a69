#include "account/clipboard_account_origins.h"
#include "account/reel_cloud_http_client.h"

#include "support/await_task.h"
#include "support/fake_vendor_server.h"
#include "support/qstring_printer.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

namespace kelmar {
namespace {

using testing::awaitTask;
using testing::FakeVendorServer;

const QString token64 = QString(64, QLatin1Char('a'));

class AccountClient : public ::testing::Test {
protected:
    FakeVendorServer server;
    QNetworkAccessManager* session = ReelCloudHTTPClient::makeSession(nullptr);
    ReelCloudHTTPClient client{session, server.origin()};

    ~AccountClient() override { delete session; }
};

TEST_F(AccountClient, SignInSendsTheExactRequest)
{
    server.answer(testing::vendorEmailSignInPath, 200, FakeVendorServer::authReply(token64, "u1", "Ada", "ada@example.com"));
    const auto reply = awaitTask(client.signIn(QStringLiteral(" Ada@Example.com"), QStringLiteral("pa ss\"")));
    ASSERT_TRUE(reply) << qPrintable(reply.error().description());
    EXPECT_EQ(reply->token, token64);
    EXPECT_EQ(reply->user.email, QStringLiteral("ada@example.com"));

    ASSERT_EQ(server.requests().size(), 1);
    const auto request = server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, testing::vendorEmailSignInPath);
    EXPECT_EQ(nlohmann::json::parse(request.body.toStdString()),
              nlohmann::json::parse(R"({"email":" Ada@Example.com","password":"pa ss\"","client":"mac"})"));
    EXPECT_FALSE(request.body.contains(' ') && request.body.contains(": ")) << "compact JSON";
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("User-Agent"), "KelmarReelFetcher/1.0.3 (macOS)");
    EXPECT_FALSE(request.header("X-Kelmar-Mac-Model").isEmpty());
    EXPECT_EQ(request.header("X-Kelmar-MacOS").count('.'), 2);
    EXPECT_FALSE(request.hasHeader("Authorization"));
    EXPECT_FALSE(request.hasHeader("Cookie"));
    EXPECT_FALSE(request.hasHeader("Accept"));
}

TEST_F(AccountClient, ExchangeAndDevicesAndRevoke)
{
    server.answer(QStringLiteral("/api/fetcher/auth"), 200, FakeVendorServer::authReply(token64, "u1", "Ada", "a@b.c"));
    server.answer(QStringLiteral("/api/fetcher/activity"), 200,
                  R"({"devices":[{"id":"1","device":"Macmini9,1","platform":"macOS","location":"Oslo",)"
                  R"("loginAt":"2025-03-04T08:15:30.250Z","current":true}]})");
    server.answer(QStringLiteral("/api/fetcher/logout"), 204, {});

    ASSERT_TRUE(awaitTask(client.exchange(QStringLiteral("c0de"), QStringLiteral("v3r"))));
    const auto devices = awaitTask(client.devices(token64, false, std::nullopt));
    ASSERT_TRUE(devices);
    ASSERT_EQ(devices->size(), 1);
    EXPECT_EQ(devices->at(0).location, QStringLiteral("Oslo"));
    awaitTask(client.revoke(token64));

    const auto exchange = server.requestsTo(QStringLiteral("/api/fetcher/auth")).at(0);
    EXPECT_EQ(nlohmann::json::parse(exchange.body.toStdString()), nlohmann::json::parse(R"({"code":"c0de","verifier":"v3r"})"));
    const auto listing = server.requestsTo(QStringLiteral("/api/fetcher/activity")).at(0);
    EXPECT_EQ(listing.method, "GET");
    EXPECT_TRUE(listing.body.isEmpty());
    EXPECT_EQ(listing.header("Content-Type"), "application/json");
    EXPECT_EQ(listing.header("Authorization"), "Bearer " + token64.toUtf8());
    const auto logout = server.requestsTo(QStringLiteral("/api/fetcher/logout")).at(0);
    EXPECT_EQ(logout.method, "POST");
    EXPECT_EQ(logout.body, "{}");
    EXPECT_EQ(logout.header("Authorization"), "Bearer " + token64.toUtf8());
}

TEST_F(AccountClient, RefusalsArriveTyped)
{
    server.answer(testing::vendorEmailSignInPath, 401, R"({"error":"Wrong password."})");
    auto refused = awaitTask(client.signIn(QStringLiteral("a@b.c"), QStringLiteral("x")));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ReelCloudError::Kind::failure);
    EXPECT_EQ(refused.error().description(), QStringLiteral("Wrong password."));

    server.answer(QStringLiteral("/api/fetcher/activity"), 401, R"({"error":"Wrong password."})");
    auto unauthorized = awaitTask(client.devices(token64, false, std::nullopt));
    ASSERT_FALSE(unauthorized);
    EXPECT_EQ(unauthorized.error().kind, ReelCloudError::Kind::unauthorized);

    server.answer(testing::vendorEmailSignInPath, 204, {});
    auto empty = awaitTask(client.signIn(QStringLiteral("a@b.c"), QStringLiteral("x")));
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().kind, ReelCloudError::Kind::decoding);
}

TEST_F(AccountClient, RevokeReturnsWithTheServiceGone)
{
    ReelCloudHTTPClient nowhere(session, QUrl(QStringLiteral("https://127.0.0.1:1")));
    awaitTask(nowhere.revoke(token64));
    const auto failed = awaitTask(nowhere.signIn(QStringLiteral("a@b.c"), QStringLiteral("x")));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, ReelCloudError::Kind::transfer);
}

TEST_F(AccountClient, AnUntrustedCertificateIsRefused)
{
    const QByteArray trusted = qgetenv("KELMAR_TEST_TLS_ROOT");
    qunsetenv("KELMAR_TEST_TLS_ROOT");
    server.answer(testing::vendorEmailSignInPath, 200, FakeVendorServer::authReply(token64, "u1", "Ada", "a@b.c"));
    const auto reply = awaitTask(client.signIn(QStringLiteral("a@b.c"), QStringLiteral("x")));
    qputenv("KELMAR_TEST_TLS_ROOT", trusted);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().kind, ReelCloudError::Kind::transfer);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(AccountClientOrigin, WithoutAUsableOriginNothingIsSent)
{
    QNetworkAccessManager session;
    ReelCloudHTTPClient client(&session, std::nullopt);
    const auto reply = awaitTask(client.signIn(QStringLiteral("a@b.c"), QStringLiteral("x")));
    ASSERT_FALSE(reply);
    EXPECT_TRUE(reply.error().description().contains(QStringLiteral("not configured")));
}

struct AnswerCase {
    const char* name;
    std::optional<int> status;
    const char* body;
    bool token;
    ReelCloudError::Kind kind;
    const char* description; // nullptr: not compared
};

class AnswerMapping : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerMapping, MapsStatusAndBody)
{
    const auto& c = GetParam();
    const auto result = readAccountAnswer(c.status, QByteArray(c.body), c.token);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, c.kind);
    if (c.description) {
        EXPECT_EQ(result.error().description(), QString::fromUtf8(c.description));
    }
}

const char* const unavailable = "The account service is unavailable. Please try again.";
using Kind = ReelCloudError::Kind;

INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerMapping,
    ::testing::Values(
        AnswerCase{"notHttp", std::nullopt, "", false, Kind::badServerResponse, nullptr},
        AnswerCase{"secondFactor", 428, R"({"error":"x"})", false, Kind::mfaRequired, nullptr},
        AnswerCase{"secondFactorWithToken", 428, "", true, Kind::mfaRequired, nullptr},
        AnswerCase{"unauthorizedWithToken", 401, R"({"error":"x"})", true, Kind::unauthorized, nullptr},
        AnswerCase{"refusedSignIn", 401, R"({"error":"Bad credentials"})", false, Kind::failure, "Bad credentials"},
        AnswerCase{"lockout", 429, R"({"retryAt":1700000000000})", false, Kind::lockout, "Something is wrong"},
        AnswerCase{"lockoutZero", 429, R"({"retryAt":0,"error":"Slow down"})", false, Kind::failure, "Slow down"},
        AnswerCase{"lockoutNegative", 429, R"({"retryAt":-5})", false, Kind::failure, unavailable},
        AnswerCase{"lockoutString", 429, R"({"retryAt":"1700000000000"})", false, Kind::failure, unavailable},
        AnswerCase{"html", 500, "<html>oops</html>", false, Kind::failure, unavailable},
        AnswerCase{"emptyBody", 500, "", false, Kind::failure, unavailable},
        AnswerCase{"array", 500, "[1]", false, Kind::failure, unavailable},
        AnswerCase{"emptyErrorReadsAsAbsent", 400, R"({"error":""})", false, Kind::failure, unavailable},
        AnswerCase{"numericError", 400, R"({"error":7})", false, Kind::failure, unavailable},
        AnswerCase{"redirect", 302, "", false, Kind::failure, unavailable}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnswerMapping, LockoutCountsMilliseconds)
{
    const auto result = readAccountAnswer(429, R"({"retryAt":1700000000000})", false);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().retryAt, QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20), Qt::UTC));
    EXPECT_EQ(readAccountAnswer(204, "", false).value(), QByteArray());
}

TEST(LockoutCountdown, FormatsTheTimeLeft)
{
    const QDateTime now(QDate(2025, 1, 1), QTime(12, 0), Qt::UTC);
    const std::pair<qint64, std::optional<QString>> cases[] = {
        {3601000, QStringLiteral("60:01")}, {3601001, std::nullopt},        {0, std::nullopt},
        {-1000, std::nullopt},              {59500, QStringLiteral("01:00")}, {61000, QStringLiteral("01:01")},
        {200, QStringLiteral("00:01")}};
    for (const auto& [milliseconds, text] : cases)
        EXPECT_EQ(lockoutCountdown(now.addMSecs(milliseconds), now), text) << milliseconds;
}

TEST(AccountOrigins, OnlySecureOrLoopbackOrigins)
{
    const std::pair<const char*, const char*> cases[] = {
        {"https://kelmar.com", "https://kelmar.com"},
        {"https://kelmar.com/", "https://kelmar.com"},
        {"https://127.0.0.1:8443", "https://127.0.0.1:8443"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://[::1]:8080", "http://[::1]:8080"},
        {"http://localhost:1", "http://localhost:1"},
        {"http://kelmar.com", nullptr},
        {"http://127.0.0.2", nullptr},
        {"ftp://kelmar.com", nullptr},
        {"https://user@kelmar.com", nullptr},
        {"https://kelmar.com/api", nullptr},
        {"https://kelmar.com?x=1", nullptr},
        {"kelmar.com", nullptr},
        {"", nullptr}};
    for (const auto& [text, expected] : cases) {
        const auto origin = ClipboardAccountOrigins::checkedOrigin(QString::fromUtf8(text));
        if (expected) {
            EXPECT_EQ(origin.value_or(QUrl()).toString(), QString::fromUtf8(expected)) << text;
        } else {
            EXPECT_FALSE(origin) << text;
        }
    }
}

} // namespace
} // namespace kelmar
