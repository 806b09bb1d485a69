/*
 * Tests the account service client from the outside: a fake service records each request and
 * returns canned answers, and each test checks the bytes, headers and JSON the client sends and
 * the typed error or value it returns. Further groups test the pure helpers beneath the client
 * without a network: the raw HTTP request writer, the answer parser (whole and fed byte by byte),
 * the mapping from status and body to account errors, the lockout countdown text and the origin
 * check. Each `awaitTask` call runs one client coroutine to its end, so requests reach the fake
 * service in call order.
 */
#include "account/clipboard_account_origins.h"
#include "account/reel_cloud_answer_reader.h"
#include "account/reel_cloud_http_client.h"
#include "account/reel_cloud_transport.h"

#include "support/await_task.h"
#include "support/fake_vendor_server.h"
#include "support/qstring_printer.h"

#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

namespace kelmar {
namespace {

using testing::awaitTask;
using testing::FakeVendorServer;

// A 64-character token, so the tests can compare the exact bearer value and the returned token.
const QString token64 = QString(64, QLatin1Char('a'));

// Each test gets a fresh fake service with a client pointed at its origin; `server` is declared
// first so it exists before the client reads its origin.
class AccountClient : public ::testing::Test {
protected:
    FakeVendorServer server;
    ReelCloudHTTPClient client{std::optional<QUrl>(server.origin())};
};

TEST_F(AccountClient, SignInSendsTheExactRequest)
{
    // The email keeps a leading space and capitals and the password holds a space and a quote, so
    // the test can see that neither is trimmed, lowercased or left unescaped on the way to the
    // JSON body.
    server.answer(testing::vendorEmailSignInPath, 200, FakeVendorServer::authReply(token64, "u1", "Ada", "ada@example.com"));
    const auto reply = awaitTask(client.signIn(QStringLiteral(" Ada@Example.com"), QStringLiteral("pa ss\"")));
    ASSERT_TRUE(reply) << qPrintable(reply.error().description());
    EXPECT_EQ(reply->token, token64);
    EXPECT_EQ(reply->user.email, QStringLiteral("ada@example.com"));

    ASSERT_EQ(server.requests().size(), 1);
    const auto request = server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, testing::vendorEmailSignInPath);
    // Compared as parsed JSON, so member order does not matter, while the `client` member must
    // appear with exactly this value.
    EXPECT_EQ(nlohmann::json::parse(request.body.toStdString()),
              nlohmann::json::parse(R"({"email":" Ada@Example.com","password":"pa ss\"","client":"mac"})"));
    // A rough check: the body fails only if it holds both a space and a colon followed by a space,
    // as a pretty-printed body would; the password's own space alone does not fail it.
    EXPECT_FALSE(request.body.contains(' ') && request.body.contains(": ")) << "compact JSON";
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("User-Agent"), "KelmarReelFetcher/1.0.3 (macOS)");
    EXPECT_FALSE(request.header("X-Kelmar-Mac-Model").isEmpty());
    // Two dots means the system version is sent as three dotted parts.
    EXPECT_EQ(request.header("X-Kelmar-MacOS").count('.'), 2);
    // An unauthenticated sign-in carries no token, no cookie and no Accept field, because nothing
    // is added beyond the client's own fields.
    EXPECT_FALSE(request.hasHeader("Authorization"));
    EXPECT_FALSE(request.hasHeader("Cookie"));
    EXPECT_FALSE(request.hasHeader("Accept"));
}

// Runs the three token-flow calls in order against one fake service, then checks each recorded
// request: the exchange body, a GET listing with a bearer token, and a POST logout with an empty
// JSON object.
TEST_F(AccountClient, ExchangeAndDevicesAndRevoke)
{
    server.answer(QStringLiteral("/api/fetcher/auth"), 200, FakeVendorServer::authReply(token64, "u1", "Ada", "a@b.c"));
    server.answer(QStringLiteral("/api/fetcher/activity"), 200,
                  R"({"devices":[{"id":"1","device":"Macmini9,1","platform":"macOS","location":"Oslo",)"
                  R"("loginAt":"2025-03-04T08:15:30.250Z","current":true}]})");
    // The logout is answered with 204 and no body, and revoke is awaited without checking a
    // result.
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
    // The GET carries no body yet still sends a Content-Type field.
    EXPECT_TRUE(listing.body.isEmpty());
    EXPECT_EQ(listing.header("Content-Type"), "application/json");
    EXPECT_EQ(listing.header("Authorization"), "Bearer " + token64.toUtf8());
    const auto logout = server.requestsTo(QStringLiteral("/api/fetcher/logout")).at(0);
    EXPECT_EQ(logout.method, "POST");
    EXPECT_EQ(logout.body, "{}");
    EXPECT_EQ(logout.header("Authorization"), "Bearer " + token64.toUtf8());
}

// One HTTP status reads differently by call: a 401 on sign-in is a refusal whose message comes
// from the body, while a 401 on a token call is `unauthorized`.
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

    // A later answer for the same path replaces the earlier one; a 204 with no body gives sign-in
    // nothing to decode, so the error kind is `decoding`.
    server.answer(testing::vendorEmailSignInPath, 204, {});
    auto empty = awaitTask(client.signIn(QStringLiteral("a@b.c"), QStringLiteral("x")));
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().kind, ReelCloudError::Kind::decoding);
}

// Revoke must complete even when the connection fails, while sign-in reports the same failure as a
// `transfer` error.
TEST_F(AccountClient, RevokeReturnsWithTheServiceGone)
{
    // Port 1 on the loopback address, where the test expects no service to answer.
    ReelCloudHTTPClient nowhere(std::optional<QUrl>(QUrl(QStringLiteral("https://127.0.0.1:1"))));
    awaitTask(nowhere.revoke(token64));
    const auto failed = awaitTask(nowhere.signIn(QStringLiteral("a@b.c"), QStringLiteral("x")));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, ReelCloudError::Kind::transfer);
}

// Without the test root in the environment, the client must reject the fake service's certificate
// during the handshake, so no request is ever recorded.
TEST_F(AccountClient, AnUntrustedCertificateIsRefused)
{
    const QByteArray trusted = qgetenv("KELMAR_TEST_TLS_ROOT");
    qunsetenv("KELMAR_TEST_TLS_ROOT");
    server.answer(testing::vendorEmailSignInPath, 200, FakeVendorServer::authReply(token64, "u1", "Ada", "a@b.c"));
    const auto reply = awaitTask(client.signIn(QStringLiteral("a@b.c"), QStringLiteral("x")));
    // The variable is restored before any assertion, so a failing ASSERT cannot leave it unset for
    // the tests that follow.
    qputenv("KELMAR_TEST_TLS_ROOT", trusted);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().kind, ReelCloudError::Kind::transfer);
    EXPECT_TRUE(server.requests().isEmpty());
}

// The service is promised exactly its header fields: the five of the client (the token
// only where one is sent) and the two the protocol needs, nothing a library adds.
TEST_F(AccountClient, EveryRequestCarriesExactlyItsHeaderFields)
{
    // Every endpoint gets a successful answer so that each call sends exactly one request whose
    // fields can be inspected.
    server.answer(testing::vendorEmailSignInPath, 200, FakeVendorServer::authReply(token64, "u1", "Ada", "a@b.c"));
    server.answer(QStringLiteral("/api/fetcher/auth"), 200, FakeVendorServer::authReply(token64, "u1", "Ada", "a@b.c"));
    server.answer(QStringLiteral("/api/fetcher/activity"), 200, R"({"devices":[]})");
    server.answer(QStringLiteral("/api/fetcher/logout"), 200, "{}");
    ASSERT_TRUE(awaitTask(client.signIn(QStringLiteral("a@b.c"), QStringLiteral("x"))));
    ASSERT_TRUE(awaitTask(client.exchange(QStringLiteral("c"), QStringLiteral("v"))));
    ASSERT_TRUE(awaitTask(client.devices(token64, false, std::nullopt)));
    awaitTask(client.revoke(token64));

    using Fields = std::set<QByteArray>;
    // Names are compared in lower case because HTTP field names are case-insensitive; these five
    // fields go out on every request.
    const Fields common{"host", "content-type", "user-agent", "x-kelmar-mac-model", "x-kelmar-macos"};
    const auto with = [&common](std::initializer_list<QByteArray> more) {
        Fields fields = common;
        fields.insert(more);
        return fields;
    };
    // Content-Length appears only where a body is sent, so the GET listing has none, and
    // Authorization appears only on the calls that take a token. Logout has both.
    const std::pair<QString, Fields> cases[] = {
        {testing::vendorEmailSignInPath, with({"content-length"})},
        {QStringLiteral("/api/fetcher/auth"), with({"content-length"})},
        {QStringLiteral("/api/fetcher/activity"), with({"authorization"})},
        {QStringLiteral("/api/fetcher/logout"), with({"content-length", "authorization"})},
    };
    for (const auto& [path, expected] : cases) {
        const auto received = server.requestsTo(path);
        ASSERT_EQ(received.size(), 1) << qPrintable(path);
        Fields sent;
        for (const auto& header : received.at(0).headers)
            sent.insert(header.first.toLower());
        EXPECT_EQ(sent, expected) << qPrintable(path);
        // The Host value must match the origin's authority exactly, including its port.
        EXPECT_EQ(received.at(0).header("Host"), server.origin().authority().toLatin1()) << qPrintable(path);
    }
}

// No answer is read past the cap, whatever its status; an answer at the cap is read.
TEST_F(AccountClient, AnswersPastTheCapAreUnreadable)
{
    // The answer is padded with spaces to exactly the cap; trailing spaces are JSON whitespace, so
    // the reply still decodes and shows that the limit is inclusive.
    const qint64 cap = ReelCloudHTTPClient::maximumAnswerBytes;
    QByteArray atCap = FakeVendorServer::authReply(token64, "u1", "Ada", "a@b.c");
    atCap += QByteArray(cap - atCap.size(), ' ');
    server.answer(testing::vendorEmailSignInPath, 200, atCap);
    ASSERT_TRUE(awaitTask(client.signIn(QStringLiteral("a@b.c"), QStringLiteral("x"))));

    // One byte over the cap must fail the same way for success, server-error and lockout statuses,
    // so the size limit is enforced before the status or body is read.
    const QByteArray oversized = atCap + ' ';
    const std::pair<QString, int> cases[] = {
        {testing::vendorEmailSignInPath, 200}, {testing::vendorEmailSignInPath, 500}, {QStringLiteral("/api/fetcher/activity"), 200},
        {QStringLiteral("/api/fetcher/activity"), 429}};
    for (const auto& [path, status] : cases) {
        server.answer(path, status, oversized);
        QString description;
        if (path == testing::vendorEmailSignInPath) {
            const auto reply = awaitTask(client.signIn(QStringLiteral("a@b.c"), QStringLiteral("x")));
            description = reply ? QString() : reply.error().description();
        } else {
            const auto devices = awaitTask(client.devices(token64, false, std::nullopt));
            description = devices ? QString() : devices.error().description();
        }
        EXPECT_EQ(description, QStringLiteral("The account service sent a reply that could not be read."))
            << qPrintable(path) << " " << status;
    }
}

// The client can be built from a callable instead of a fixed origin; it is called for each
// request, so changing `current` between two sign-ins sends one request to each server.
TEST(AccountClientOrigin, EachRequestGoesToTheOriginSetNow)
{
    FakeVendorServer first;
    FakeVendorServer second;
    for (FakeVendorServer* server : {&first, &second})
        server->answer(testing::vendorEmailSignInPath, 200, FakeVendorServer::authReply(token64, "u1", "Ada", "a@b.c"));
    std::optional<QUrl> current = first.origin();
    ReelCloudHTTPClient client([&current] { return current; });
    ASSERT_TRUE(awaitTask(client.signIn(QStringLiteral("a@b.c"), QStringLiteral("x"))));
    current = second.origin();
    ASSERT_TRUE(awaitTask(client.signIn(QStringLiteral("a@b.c"), QStringLiteral("x"))));
    EXPECT_EQ(first.requests().size(), 1);
    EXPECT_EQ(second.requests().size(), 1);
}

// `requestBytes` writes only the request line, Host, the given fields, Content-Length when there
// is a body, and the body itself.
TEST(AccountTransport, WritesTheRequestAsGivenAndNothingElse)
{
    ReelCloudTransportRequest request;
    request.url = QUrl(QStringLiteral("https://[::1]:8443/api/fetcher/activity"));
    request.method = "GET";
    // A field value holding CR LF must not start a new header line: each of the two bytes becomes
    // a space, so the text stays inside the one value, as `Evil  Cookie: a=b` shows.
    request.headers.append(qMakePair(QByteArrayLiteral("X-Kelmar-Mac-Model"), QByteArrayLiteral("Evil\r\nCookie: a=b")));
    EXPECT_EQ(ReelCloudTransport::requestBytes(request),
              "GET /api/fetcher/activity HTTP/1.1\r\nHost: [::1]:8443\r\nX-Kelmar-Mac-Model: Evil  Cookie: a=b\r\n\r\n");
    request.url = QUrl(QStringLiteral("https://kelmar.com/api/fetcher/logout"));
    request.method = "POST";
    request.headers.clear();
    // A two-byte body yields `Content-Length: 2`; the Host omits the port when the URL gives none.
    request.body = QByteArrayLiteral("{}");
    EXPECT_EQ(ReelCloudTransport::requestBytes(request),
              "POST /api/fetcher/logout HTTP/1.1\r\nHost: kelmar.com\r\nContent-Length: 2\r\n\r\n{}");
}

// One answer-parsing case: the raw bytes received, whether the connection has closed, and the
// expected outcome, with status and body checked only when the outcome is `answered`.
struct TransportCase {
    const char* name;
    QByteArray received;
    bool closed;
    std::optional<ReelCloudTransportOutcome::Kind> kind; // nothing: more bytes are needed
    int status;
    QByteArray body;
};

// Cases to note: a body past Content-Length is ignored; without a length the body runs until
// close, so an open connection still needs bytes; chunk size `3e9` is hexadecimal 1001, past the
// cap of 1000, so it fails before the data arrives; 1xx interim heads are skipped but 101 is
// refused; repeated or signed lengths, folded fields and an endless head are `notHttp`; bare line
// feeds are accepted.
class AccountTransportAnswers : public ::testing::TestWithParam<TransportCase> {};

// Read whole, and byte by byte as a slow connection delivers it: the same outcome.
TEST_P(AccountTransportAnswers, ReadsWhatArrivedAsItShould)
{
    const TransportCase& c = GetParam();
    std::optional<ReelCloudTransportOutcome> byteByByte;
    // The reader and `parseAnswer` both get a cap of 1000 bytes, which the past-cap cases exceed
    // by one.
    ReelCloudAnswerReader reader(1000);
    // Feeding stops at the first outcome, so bytes after a complete answer never reach the reader.
    for (qsizetype at = 0; at < c.received.size() && !byteByByte; ++at)
        byteByByte = reader.read(QByteArrayView(c.received).sliced(at, 1));
    // `closed()` is asked only if the bytes alone settled nothing, just as a connection that ends
    // would report it.
    if (!byteByByte && c.closed)
        byteByByte = reader.closed();

    // The whole-buffer parse and the byte-by-byte reader must agree with each other and with the
    // case, which ties the two parsers together.
    for (const auto& outcome : {ReelCloudTransport::parseAnswer(c.received, c.closed, 1000), byteByByte}) {
        ASSERT_EQ(outcome.has_value(), c.kind.has_value());
        if (!outcome)
            continue;
        EXPECT_EQ(outcome->kind, *c.kind);
        if (outcome->kind == ReelCloudTransportOutcome::Kind::answered) {
            EXPECT_EQ(outcome->status, c.status);
            EXPECT_EQ(outcome->body, c.body);
        }
    }
}

using TransportKind = ReelCloudTransportOutcome::Kind;

// In the chunked case, the sizes 2 and 1 give `{}` and a space, the extension after `;` is
// skipped, and the trailer after the zero chunk is read and dropped, so the body is three bytes
// while the 401 status is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, AccountTransportAnswers,
    ::testing::Values(
        TransportCase{"length", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}", false, TransportKind::answered, 200, "{}"},
        TransportCase{"lengthPartial", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n{}", false, std::nullopt, 0, {}},
        TransportCase{"lengthCutOff", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n{}", true, TransportKind::transferFailed, 0, {}},
        TransportCase{"headPartial", "HTTP/1.1 200 OK\r\nContent-Le", false, std::nullopt, 0, {}},
        TransportCase{"chunked", "HTTP/1.1 401 No\r\ntransfer-encoding: chunked\r\n\r\n2;x=y\r\n{}\r\n1\r\n \r\n0\r\nA: b\r\n\r\n",
                      false, TransportKind::answered, 401, "{} "},
        TransportCase{"chunkedPartial", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n", false, std::nullopt, 0, {}},
        TransportCase{"chunkedBadSize", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, TransportKind::notHttp, 0, {}},
        TransportCase{"chunkPastCap", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3e9\r\n", false, TransportKind::tooLarge, 0, {}},
        TransportCase{"interim", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n", false,
                      TransportKind::answered, 201, {}},
        TransportCase{"untilClose", "HTTP/1.0 500 Oops\r\n\r\noops", true, TransportKind::answered, 500, "oops"},
        TransportCase{"untilCloseOpen", "HTTP/1.0 500 Oops\r\n\r\noops", false, std::nullopt, 0, {}},
        TransportCase{"noContent", "HTTP/1.1 204 No Content\r\n\r\n", false, TransportKind::answered, 204, {}},
        TransportCase{"announcedPastCap", "HTTP/1.1 200 OK\r\nContent-Length: 1001\r\n\r\n", false, TransportKind::tooLarge, 0, {}},
        TransportCase{"untilClosePastCap", "HTTP/1.1 200 OK\r\n\r\n" + QByteArray(1001, 'x'), false, TransportKind::tooLarge, 0, {}},
        TransportCase{"twoLengths", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}", false,
                      TransportKind::notHttp, 0, {}},
        TransportCase{"signedLength", "HTTP/1.1 200 OK\r\nContent-Length: -2\r\n\r\n{}", false, TransportKind::notHttp, 0, {}},
        TransportCase{"foldedField", "HTTP/1.1 200 OK\r\nA: b\r\n c\r\n\r\n", false, TransportKind::notHttp, 0, {}},
        TransportCase{"notHttp", "SSH-2.0-OpenSSH_9.2\r\n", false, TransportKind::notHttp, 0, {}},
        TransportCase{"longStatus", "HTTP/1.1 2000 OK\r\n\r\n", false, TransportKind::notHttp, 0, {}},
        TransportCase{"switching", "HTTP/1.1 101 Switching\r\n\r\n", false, TransportKind::notHttp, 0, {}},
        TransportCase{"endlessHead", "HTTP/1.1 200 OK\r\n" + QByteArray(70 * 1024, 'a'), false, TransportKind::notHttp, 0, {}},
        TransportCase{"closedEarly", "HTTP/1.1 200 OK\r\n", true, TransportKind::transferFailed, 0, {}},
        TransportCase{"twoInterims", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\nA: b\r\n\r\nHTTP/1.1 200 OK\r\n"
                      "Content-Length: 2\r\n\r\n{}", false, TransportKind::answered, 200, "{}"},
        TransportCase{"interimThenNotHttp", "HTTP/1.1 100 Continue\r\n\r\nSSH-2.0", false, TransportKind::notHttp, 0, {}},
        TransportCase{"lengthAndMore", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}trailing", false, TransportKind::answered,
                      200, "{}"},
        TransportCase{"chunkNotEnded", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}x\r\n", false,
                      TransportKind::notHttp, 0, {}},
        TransportCase{"longChunkExtension", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2;" + QByteArray(1100, 'e') +
                      "\r\n{}\r\n0\r\n\r\n", false, TransportKind::notHttp, 0, {}},
        TransportCase{"bareLineFeeds", "HTTP/1.1 200 OK\nContent-Length: 2\n\n{}", false, TransportKind::answered, 200, "{}"}),
    [](const auto& info) { return std::string(info.param.name); });

// With no origin the call fails before any connection is tried, and the message names the missing
// configuration.
TEST(AccountClientOrigin, WithoutAUsableOriginNothingIsSent)
{
    ReelCloudHTTPClient client(std::optional<QUrl>{});
    const auto reply = awaitTask(client.signIn(QStringLiteral("a@b.c"), QStringLiteral("x")));
    ASSERT_FALSE(reply);
    EXPECT_TRUE(reply.error().description().contains(QStringLiteral("not configured")));
}

// One mapping case: an absent status stands for an answer that was not HTTP, `token` says whether
// the call was authenticated, and a null description skips the message check.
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
    // `readAccountAnswer` decides the error from the status, the body and whether a token was
    // sent; every case here must fail.
    const auto result = readAccountAnswer(c.status, QByteArray(c.body), c.token);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, c.kind);
    if (c.description) {
        EXPECT_EQ(result.error().description(), QString::fromUtf8(c.description));
    }
}

const char* const unavailable = "The account service is unavailable. Please try again.";
using Kind = ReelCloudError::Kind;

// Rules shown: 428 always asks for a second factor; a 401 is `unauthorized` only with a token; a
// 429 is a lockout only when `retryAt` is a positive number, and otherwise falls back to the
// body's error or to the generic message; an error that is empty, blank or not a string reads as
// absent; any run of line breaks becomes one space; a redirect is not followed but reads as a
// failure.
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
        AnswerCase{"blankErrorReadsAsAbsent", 400, "{\"error\":\" \\n\\t \"}", false, Kind::failure, unavailable},
        // Shown and logged: one line, so the service cannot write lines of its own into the log.
        AnswerCase{"errorOnOneLine", 401, "{\"error\":\"Bad\\ncredentials\\r\\nkelmar.account: forged\"}", false,
                   Kind::failure, "Bad credentials kelmar.account: forged"},
        AnswerCase{"numericError", 400, R"({"error":7})", false, Kind::failure, unavailable},
        AnswerCase{"redirect", 302, "", false, Kind::failure, unavailable}),
    [](const auto& info) { return std::string(info.param.name); });

// A 2000-character error is cut to its first 300 characters plus an ellipsis, so the marker placed
// after them never reaches the description.
TEST(AnswerMapping, AnErrorIsCutToALengthTheStatusAndTheLogCanKeep)
{
    const QByteArray marker = "BODY-MARKER-7F3A";
    const auto result = readAccountAnswer(400, "{\"error\":\"" + QByteArray(2000, 'x') + marker + "\"}", false);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().description(), QString(300, u'x') + QStringLiteral("…"));
}

TEST(AnswerMapping, LockoutCountsMilliseconds)
{
    // `retryAt` is read as milliseconds since the epoch in UTC, so the expected time is that count
    // divided by 1000 in seconds.
    const auto result = readAccountAnswer(429, R"({"retryAt":1700000000000})", false);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().retryAt, QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20), Qt::UTC));
    // A 204 with an empty body is a success whose value is an empty byte array.
    EXPECT_EQ(readAccountAnswer(204, "", false).value(), QByteArray());
}

// The countdown is minutes and seconds, rounded up: 200 ms shows 00:01 and 59500 ms shows 01:00.
// It is shown up to 3601000 ms (60:01); one millisecond more, or no time left, or time already
// past gives no text.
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

// An origin is accepted over https for any host, but over http only for loopback hosts; user info,
// a path or a query are refused, and a lone trailing slash is dropped from the result.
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
