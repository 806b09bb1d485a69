// The account transport against servers that never end their answer: floods of interim
// heads, trailer fields, chunk-size extensions, a head or a body without end are refused
// with little held; the same streamed slowly is kept alive by its progress and ends at
// the account's time-out for a whole answer, saying so.
#include "account/reel_cloud_http_client.h"
#include "account/reel_cloud_transport.h"

#include "support/await_task.h"
#include "support/fake_vendor_server.h"
#include "support/qstring_printer.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

namespace kelmar {
namespace {

using testing::FakeVendorServer;

constexpr qint64 mostHeldBytes = 2 * 1024 * 1024;

const QByteArray chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

struct EndlessAnswer {
    const char* name;
    QByteArray head;
    QByteArray piece; // sent again and again after the head
    ReelCloudTransportOutcome::Kind kind; // how the transport refuses it
};

const EndlessAnswer endlessAnswers[] = {
    {"interimHeads", {}, "HTTP/1.1 100 Continue\r\n\r\n", ReelCloudTransportOutcome::Kind::notHttp},
    {"interimHeadsWithFields", {}, "HTTP/1.1 102 Processing\r\nX-Progress: " + QByteArray(200, 'p') + "\r\n\r\n", ReelCloudTransportOutcome::Kind::notHttp},
    {"trailerLines", chunkedHead + "2\r\n{}\r\n0\r\n", "X-Padding: " + QByteArray(300, 't') + "\r\n", ReelCloudTransportOutcome::Kind::notHttp},
    {"chunkExtensions", chunkedHead, "1;note=" + QByteArray(900, 'e') + "\r\n \r\n", ReelCloudTransportOutcome::Kind::notHttp},
    {"oneChunkExtension", chunkedHead + "1;note=", QByteArray(4096, 'e'), ReelCloudTransportOutcome::Kind::notHttp},
    {"headerField", "HTTP/1.1 200 OK\r\nX-Endless: ", QByteArray(4096, 'h'), ReelCloudTransportOutcome::Kind::notHttp},
    {"bodyUntilClose", "HTTP/1.1 200 OK\r\n\r\n", QByteArray(4096, 'b'), ReelCloudTransportOutcome::Kind::tooLarge},
};

class AccountTransportFlood : public ::testing::TestWithParam<EndlessAnswer> {};

// As fast as the client reads: refused long before the time-out, holding a little over
// the cap at most whatever was sent.
TEST_P(AccountTransportFlood, IsRefusedWithLittleHeld)
{
    const EndlessAnswer& answer = GetParam();
    FakeVendorServer server;
    server.stream(QStringLiteral("/endless"), answer.head, answer.piece, 0);
    ReelCloudTransportRequest request;
    request.url = server.origin();
    request.url.setPath(QStringLiteral("/endless"));
    request.method = "GET";
    const ReelCloudHTTPClient::TimeOuts product;
    const ReelCloudTransportOutcome outcome = testing::awaitTask(ReelCloudTransport::send(
        request, product.requestMilliseconds, product.resourceMilliseconds, ReelCloudHTTPClient::maximumAnswerBytes));
    EXPECT_EQ(outcome.kind, answer.kind) << qPrintable(outcome.reason);
    EXPECT_LE(outcome.peakHeldBytes, mostHeldBytes);
    EXPECT_GT(server.streamedBytes(), 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, AccountTransportFlood, ::testing::ValuesIn(endlessAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

// Streamed slowly, each kind stays within its budgets until the time-out for a whole
// answer ends it, and the user is told so. The time-out for a quiet connection lies
// beyond the test, so nothing else can end them. The three run side by side.
TEST(AccountTransportTrickle, EndsAtTheTimeOutForAWholeAnswerAndSaysSo)
{
    FakeVendorServer server;
    const int interval = 50;
    server.stream(testing::vendorEmailSignInPath, {}, "HTTP/1.1 100 Continue\r\n\r\n", interval);
    server.stream(QStringLiteral("/api/fetcher/auth"), chunkedHead + "2\r\n{}\r\n0\r\n", "X-Later: 1\r\n", interval);
    server.stream(QStringLiteral("/api/fetcher/activity"), chunkedHead, "1;n=e\r\n \r\n", interval);
    ReelCloudHTTPClient client{std::optional<QUrl>(server.origin()), {.requestMilliseconds = 3'600'000,
                                                                      .resourceMilliseconds = 1'000}};

    std::optional<ReelCloudError> signIn, exchange, devices;
    int ended = 0;
    const auto watch = [&ended](auto task, std::optional<ReelCloudError>& error) -> QCoro::Task<void> {
        const auto result = co_await std::move(task);
        ++ended;
        if (!result)
            error = result.error();
    };
    auto first = watch(client.signIn(QStringLiteral("a@b.c"), QStringLiteral("x")), signIn);
    auto second = watch(client.exchange(QStringLiteral("c"), QStringLiteral("v")), exchange);
    auto third = watch(client.devices(QString(64, QLatin1Char('a')), false, std::nullopt), devices);
    // Well inside the product's own time-out: a shortened one not passed on would show.
    ASSERT_TRUE(testing::waitUntil([&] { return ended == 3; }, 15'000));
    for (const auto& [name, error] : {std::pair{"interim heads", &signIn}, std::pair{"trailers", &exchange},
                                      std::pair{"chunk extensions", &devices}}) {
        ASSERT_TRUE(*error) << name;
        EXPECT_EQ((*error)->kind, ReelCloudError::Kind::timedOut) << name;
        EXPECT_EQ((*error)->description(),
                  QStringLiteral("The account service did not answer in time. Check your connection and try again."));
    }
    EXPECT_GT(server.streamedBytes(), 3 * 10);
}

// What arrives keeps a slow answer from the time-out for a quiet connection, however long
// it takes in all; once nothing more comes, that time-out ends it. (A stall of the whole
// process longer than the quiet time-out would end it early: that time-out is twenty
// pieces long.)
TEST(AccountTransportTrickle, ProgressKeepsTheQuietTimeOutAwayUntilTheServerFallsSilent)
{
    FakeVendorServer server;
    const int interval = 50;
    const int quiet = 20 * interval;
    const QByteArray piece = "HTTP/1.1 100 Continue\r\n\r\n";
    server.stream(QStringLiteral("/slow"), {}, piece, interval);
    ReelCloudTransportRequest request;
    request.url = server.origin();
    request.url.setPath(QStringLiteral("/slow"));
    request.method = "GET";

    std::optional<ReelCloudTransportOutcome> outcome;
    const auto send = [&]() -> QCoro::Task<void> {
        outcome = co_await ReelCloudTransport::send(request, quiet, 3'600'000, ReelCloudHTTPClient::maximumAnswerBytes);
    };
    auto sending = send();
    // Pieces for one and a half quiet time-outs: the quiet time-out began again at each.
    const qint64 piecesBeyondTheQuietTimeOut = 3 * quiet / (2 * interval);
    ASSERT_TRUE(testing::waitUntil([&] { return outcome || server.streamedBytes() >= piecesBeyondTheQuietTimeOut * piece.size(); },
                                   15'000));
    ASSERT_FALSE(outcome) << "ended after " << server.streamedBytes() / piece.size() << " pieces";

    server.stopStreams();
    ASSERT_TRUE(testing::waitUntil([&] { return outcome.has_value(); }, 15'000));
    EXPECT_EQ(outcome->kind, ReelCloudTransportOutcome::Kind::timedOut);
}

} // namespace
} // namespace kelmar
