// Another local user who reads the sign-in's port from the browser's command line can
// open connections to it and send nothing. They must neither use up the program's file
// descriptors, which the history needs for every save, nor keep the browser out.
#include "drive/oauth_loopback_listener.h"

#include "history/clipboard_model.h"
#include "platform/keychain.h"
#include "platform/user_defaults.h"
#include "support/captured_log.h"
#include "support/qstring_printer.h"
#include "support/wait_until.h"

#include <QDir>
#include <QEventLoop>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kelmar {
namespace {

using testing::waitUntil;

int openDescriptors()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

// Another process that opens `count` connections to the port, sends nothing and keeps
// them until it is ended. It writes one byte to `ready` once the first hundred are open
// and another once all are.
pid_t startIdlePeer(quint16 port, int count, int ready)
{
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    // Only system calls from here on: the parent's threads do not exist in the child.
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const char progress = 1;
    for (int opened = 0; opened < count; ++opened) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            ::_exit(1);
        if (opened + 1 == 100 || opened + 1 == count)
            (void)!::write(ready, &progress, 1);
    }
    for (;;)
        ::pause();
}

// Runs the event loop without pause (the listener accepts as connections come) until
// the peer writes its next byte or a minute passed; whether it did.
bool peerReported(int ready)
{
    QEventLoop loop;
    QSocketNotifier notifier(ready, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
    char byte = 0;
    if (::read(ready, &byte, 1) == 1)
        return true;
    loop.exec();
    return ::read(ready, &byte, 1) == 1;
}

TEST(OAuthListenerConnections, AThousandIdleConnectionsLeaveHistoryWritesWorking)
{
    UserDefaults::resetStandard();
    Keychain::setShared(std::make_shared<InMemoryKeychain>());
    UserDefaults::standard().setBool(Settings::copySound.name, false);
    ClipboardModel model;
    ASSERT_TRUE(model.storageIsReady());

    OAuthLoopbackListener listener;
    QString error;
    const quint16 port = listener.start(QStringLiteral("STATE"), &error);
    ASSERT_NE(port, 0) << error.toStdString();

    // The program as if near its descriptor limit: a little room above what it uses now.
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    const int before = openDescriptors();
    rlimit lowered = original;
    lowered.rlim_cur = static_cast<rlim_t>(before + 64);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);

    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC), 0);
    // Ended, and the limit restored, however the test ends.
    struct Peer final {
        pid_t pid;
        int pipeEnds[2];
        rlimit limit;
        ~Peer()
        {
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
            ::close(pipeEnds[0]);
            ::close(pipeEnds[1]);
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
    } peer{startIdlePeer(port, 1000, pipeEnds[1]), {pipeEnds[0], pipeEnds[1]}, original};
    ASSERT_GT(peer.pid, 0);
    // While the connections come and stay, the history saves as always: the listener
    // keeps only a few of them.
    const bool firstHundred = peerReported(pipeEnds[0]);
    for (int copy = 0; copy < 15; ++copy) {
        model.saveEditedText(QStringLiteral("copy %1").arg(copy));
        EXPECT_TRUE(model.message().startsWith(QStringLiteral("Saved text"))) << model.message().toStdString();
    }
    EXPECT_TRUE(model.storageIsReady());
    EXPECT_FALSE(model.isNotSaved(model.items().front().id));
    const bool allOpen = peerReported(pipeEnds[0]);
    const int during = openDescriptors();

    // The browser's redirect still gets through.
    QSignalSpy received(&listener, &OAuthLoopbackListener::callbackReceived);
    QTcpSocket browser;
    browser.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(browser.waitForConnected(5000));
    browser.write("GET /oauth2redirect?state=STATE&code=c HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_TRUE(waitUntil([&] { return received.count() == 1; }, 5000));

    EXPECT_TRUE(firstHundred && allOpen) << "the other process could not open its connections";
    EXPECT_LE(during, before + OAuthLoopbackListener::maximumConnections + 4);
}

// Sends one request and serves the event loop until the listener has answered and closed
// the connection.
void sendRequest(quint16 port, const QByteArray& request)
{
    QTcpSocket socket;
    QEventLoop loop;
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.write(request);
    loop.exec();
}

// How many ignored requests the listener's lines account for: one for a line about a
// request, the count of a line about more.
int ignoredRequestsLogged(const testing::CapturedLog& log)
{
    static const QRegularExpression more(QStringLiteral("ignored (\\d+) more request"));
    int total = 0;
    for (const QString& line : log.linesContaining(QStringLiteral("The sign-in listener ignored"))) {
        const QRegularExpressionMatch counted = more.match(line);
        total += counted.hasMatch() ? counted.captured(1).toInt() : 1;
    }
    return total;
}

// Any local program can send the listener as many requests as it likes: they reach the
// log once per burst, with their count, so the log keeps what came before them.
TEST(OAuthListenerConnections, RequestsThatAreNotTheRedirectAreLoggedOncePerBurstWithTheirCount)
{
    testing::CapturedLog log;
    const QString ignored = QStringLiteral("The sign-in listener ignored");
    OAuthLoopbackListener listener;
    // A burst longer than the test: its count is logged when the sign-in ends.
    listener.setIgnoredRequestLogInterval(3'600'000);
    QString error;
    quint16 port = listener.start(QStringLiteral("STATE"), &error);
    ASSERT_NE(port, 0) << error.toStdString();
    const QByteArray strays[] = {
        "GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
        "GET /oauth2redirect?state=OTHER&code=c HTTP/1.1\r\n\r\n",
        "\x16\x03\x01 not HTTP at all",
    };
    constexpr int flood = 240;
    for (int sent = 0; sent < flood; ++sent)
        sendRequest(port, strays[sent % std::size(strays)]);
    EXPECT_EQ(log.linesContaining(ignored).size(), 1);

    // The redirect still gets through and is not counted.
    QSignalSpy received(&listener, &OAuthLoopbackListener::callbackReceived);
    sendRequest(port, "GET /oauth2redirect?state=STATE&code=c HTTP/1.1\r\n\r\n");
    EXPECT_EQ(received.count(), 1);
    listener.stop();
    const QStringList lines = log.linesContaining(ignored);
    ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.at(0), QStringLiteral("kelmar.drive: The sign-in listener ignored a request that was not this sign-in's redirect"));
    EXPECT_EQ(lines.at(1), QStringLiteral("kelmar.drive: The sign-in listener ignored 239 more requests that were not this sign-in's redirect"));

    // While they keep coming, a line per interval; once one passes without any, nothing
    // is left counting, and the next request is logged at once.
    log.clear();
    listener.setIgnoredRequestLogInterval(50);
    port = listener.start(QStringLiteral("STATE2"), &error);
    ASSERT_NE(port, 0) << error.toStdString();
    for (int sent = 0; sent < 20; ++sent)
        sendRequest(port, strays[0]);
    EXPECT_TRUE(waitUntil([&] { return ignoredRequestsLogged(log) == 20; }, 10'000)) << ignoredRequestsLogged(log);
    EXPECT_TRUE(waitUntil([&] { return !listener.isCountingIgnoredRequests(); }, 10'000));
    const qsizetype before = log.linesContaining(ignored).size();
    sendRequest(port, strays[0]);
    ASSERT_EQ(log.linesContaining(ignored).size(), before + 1);
    EXPECT_TRUE(log.linesContaining(ignored).last().endsWith(QStringLiteral("ignored a request that was not this sign-in's redirect")));
    EXPECT_EQ(ignoredRequestsLogged(log), 21);
}

} // namespace
} // namespace kelmar
