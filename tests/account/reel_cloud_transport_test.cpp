// The account transport against servers that never end their answer: floods of interim
// heads, trailer fields, chunk-size extensions, a head or a body without end are refused
// with little held, and the same streamed slowly ends at the account's time-out, on time.
#include "account/reel_cloud_http_client.h"
#include "account/reel_cloud_transport.h"

#include "support/await_task.h"
#include "support/fake_vendor_server.h"
#include "support/qstring_printer.h"
#include "support/wait_until.h"

#include <QElapsedTimer>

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
    const ReelCloudTransportOutcome outcome = testing::awaitTask(
        ReelCloudTransport::send(request, ReelCloudHTTPClient::requestTimeoutMilliseconds,
                                 ReelCloudHTTPClient::resourceTimeoutMilliseconds, ReelCloudHTTPClient::maximumAnswerBytes));
    EXPECT_EQ(outcome.kind, answer.kind) << qPrintable(outcome.reason);
    EXPECT_LE(outcome.peakHeldBytes, mostHeldBytes);
    EXPECT_GT(server.streamedBytes(), 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, AccountTransportFlood, ::testing::ValuesIn(endlessAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

// Streamed slowly, each kind stays within its budgets and keeps the request alive: it
// ends at the account's time-out for a whole answer, when it should, and the user is
// told so. The three run side by side.
TEST(AccountTransportTrickle, EndsAtTheTimeOutAndSaysSo)
{
    FakeVendorServer server;
    const int interval = 100;
    server.stream(testing::vendorEmailSignInPath, {}, "HTTP/1.1 100 Continue\r\n\r\n", interval);
    server.stream(QStringLiteral("/api/fetcher/auth"), chunkedHead + "2\r\n{}\r\n0\r\n", "X-Later: 1\r\n", interval);
    server.stream(QStringLiteral("/api/fetcher/activity"), chunkedHead, "1;n=e\r\n \r\n", interval);
    ReelCloudHTTPClient client{std::optional<QUrl>(server.origin())};

    struct Ended {
        std::optional<ReelCloudError> error;
        qint64 after = -1;
    };
    Ended signIn, exchange, devices;
    QElapsedTimer clock;
    clock.start();
    const auto watch = [&clock](auto task, Ended& ended) -> QCoro::Task<void> {
        const auto result = co_await std::move(task);
        ended.after = clock.elapsed();
        if (!result)
            ended.error = result.error();
    };
    auto first = watch(client.signIn(QStringLiteral("a@b.c"), QStringLiteral("x")), signIn);
    auto second = watch(client.exchange(QStringLiteral("c"), QStringLiteral("v")), exchange);
    auto third = watch(client.devices(QString(64, QLatin1Char('a')), false, std::nullopt), devices);
    const int timeOut = ReelCloudHTTPClient::resourceTimeoutMilliseconds;
    ASSERT_TRUE(testing::waitUntil([&] { return signIn.after >= 0 && exchange.after >= 0 && devices.after >= 0; },
                                   timeOut + 20000));
    for (const auto& [name, ended] : {std::pair{"interim heads", &signIn}, std::pair{"trailers", &exchange},
                                      std::pair{"chunk extensions", &devices}}) {
        ASSERT_TRUE(ended->error) << name;
        EXPECT_EQ(ended->error->kind, ReelCloudError::Kind::timedOut) << name;
        EXPECT_EQ(ended->error->description(),
                  QStringLiteral("The account service did not answer in time. Check your connection and try again."));
        EXPECT_GE(ended->after, timeOut) << name;
        EXPECT_LT(ended->after, timeOut + 4000) << name;
    }
    EXPECT_GT(server.streamedBytes(), 3 * 100);
}

} // namespace
} // namespace kelmar
