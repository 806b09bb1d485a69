/*
 * Exercises claimOrForward, which either makes this process the running instance (Claimed, owning
 * a listening socket in a private folder), hands a request to the instance already running
 * (Forwarded, with an acknowledged flag), or reports a SingleInstanceError. A claimed instance
 * answers only after startServing. From then on each valid request is emitted through
 * messageReceived and answered with "ok\n", while malformed traffic gets no answer. Second starts
 * run on a worker thread so that this thread stays free for the instance that serves here. Other
 * tests cover the lock going with the instance, a stale socket file being replaced, and the
 * refusal of folders that others can enter or that are links.
 */
#include "platform/single_instance.h"

#include "support/temporary_home.h"
#include "support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kelmar {
namespace {

using namespace std::chrono_literals;
using Outcome = std::variant<SingleInstance::Claimed, SingleInstance::Forwarded, SingleInstanceError>;

QString freshFolder()
{
    // Only the parent of the instance folder is made here, with mode 0700. The first test expects
    // claimOrForward to create the folder itself with that mode.
    const QString folder = testing::TemporaryHome::path() + QStringLiteral("/run/instance");
    QDir().mkpath(QFileInfo(folder).path());
    ::chmod(QFile::encodeName(QFileInfo(folder).path()).constData(), 0700);
    return folder;
}

std::unique_ptr<SingleInstance> claimed(Outcome outcome)
{
    // A Forwarded outcome or an error gives null, so the caller's ASSERT_TRUE stops the test.
    auto* claim = std::get_if<SingleInstance::Claimed>(&outcome);
    return claim ? std::move(claim->instance) : nullptr;
}

// Runs a second start on another thread while this one serves the event loop.
Outcome secondStart(const QString& folder, std::optional<SingleInstanceMessage> message,
                    std::chrono::milliseconds patience = 1600ms)
{
    // The call runs off this thread because the instance that must answer it is served from this
    // thread. The patience value is passed through unchanged.
    auto future = std::async(std::launch::async,
                             [=] { return SingleInstance::claimOrForward(folder, message, patience); });
    EXPECT_TRUE(testing::waitUntilReady(future, 30'000)) << "the second start did not end";
    return future.get();
}

// Sends raw bytes to the instance's socket and returns what it answered.
QByteArray sendRaw(const QString& socketPath, const QByteArray& bytes)
{
    // A client built from plain POSIX calls, so the server receives exactly these bytes and not a
    // line produced by SingleInstanceMessage.
    auto future = std::async(std::launch::async, [=] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(socketPath);
        // The name is copied without its terminator; the zero-initialised address supplies it, as
        // long as the path is shorter than sun_path.
        std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
        QByteArray answer;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            (void)::send(fd, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL);
            ::shutdown(fd, SHUT_WR);
            // The three-second receive timeout ends the read loop if the server keeps the
            // connection open without answering: recv then fails and the loop ends with whatever
            // arrived.
            timeval timeout {3, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            char buffer[64];
            ssize_t n;
            while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                answer.append(buffer, n);
        }
        ::close(fd);
        return answer;
    });
    EXPECT_TRUE(testing::waitUntilReady(future, 30'000)) << "the raw request did not end";
    return future.get();
}

TEST(SingleInstance, TheFirstStartClaimsAndALaterStartHandsItsRequestOver)
{
    const QString folder = freshFolder();
    std::unique_ptr<SingleInstance> instance = claimed(SingleInstance::claimOrForward(folder, SingleInstanceMessage::activate()));
    ASSERT_TRUE(instance);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    // The 07777 mask also takes in the setuid, setgid and sticky bits, so these must be clear as
    // well.
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    // The spy is attached before startServing so that no emission is missed.
    QSignalSpy received(instance.get(), &SingleInstance::messageReceived);
    instance->startServing();

    const auto url = QStringLiteral("kelmar-clipboard://auth-callback?code=7");
    const Outcome outcome = secondStart(folder, SingleInstanceMessage::open({url}));
    ASSERT_TRUE(std::holds_alternative<SingleInstance::Forwarded>(outcome));
    EXPECT_TRUE(std::get<SingleInstance::Forwarded>(outcome).acknowledged);
    // The count is checked without waiting, so the signal must already have been emitted by the
    // time the second start has its acknowledgement.
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.at(0).at(0).value<SingleInstanceMessage>(), SingleInstanceMessage::open({url}));

    // A background start only learns that an instance runs, and tells it nothing: the
    // request of a later start is the next one the instance hears.
    const Outcome quiet = secondStart(folder, std::nullopt);
    EXPECT_TRUE(std::holds_alternative<SingleInstance::Forwarded>(quiet));
    const Outcome later = secondStart(folder, SingleInstanceMessage::activate());
    ASSERT_TRUE(std::holds_alternative<SingleInstance::Forwarded>(later));
    EXPECT_TRUE(std::get<SingleInstance::Forwarded>(later).acknowledged);
    // Two messages and not three: the start without a message sent nothing.
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received.at(1).at(0).value<SingleInstanceMessage>(), SingleInstanceMessage::activate());
}

TEST(SingleInstance, RequestsSentBeforeTheInstanceServesAreKept)
{
    const QString folder = freshFolder();
    std::unique_ptr<SingleInstance> instance = claimed(SingleInstance::claimOrForward(folder, SingleInstanceMessage::activate()));
    ASSERT_TRUE(instance);
    // The instance is still starting: the request waits in the socket's queue.
    const Outcome outcome = SingleInstance::claimOrForward(folder, SingleInstanceMessage::activate(), 200ms);
    ASSERT_TRUE(std::holds_alternative<SingleInstance::Forwarded>(outcome));
    EXPECT_FALSE(std::get<SingleInstance::Forwarded>(outcome).acknowledged);

    QSignalSpy received(instance.get(), &SingleInstance::messageReceived);
    instance->startServing();
    // The queued request is read only once serving begins, so the test waits for the signal
    // instead of checking at once.
    EXPECT_TRUE(received.wait(2000));
    EXPECT_EQ(received.at(0).at(0).value<SingleInstanceMessage>(), SingleInstanceMessage::activate());
}

TEST(SingleInstance, MalformedRequestsGetNoAnswerAndReachNobody)
{
    const QString folder = freshFolder();
    std::unique_ptr<SingleInstance> instance = claimed(SingleInstance::claimOrForward(folder, SingleInstanceMessage::activate()));
    ASSERT_TRUE(instance);
    QSignalSpy received(instance.get(), &SingleInstance::messageReceived);
    instance->startServing();

    const std::vector<QByteArray> requests = {
        "activate",                  // no newline before the end
        "activate\nactivate\n",      // two lines
        "shutdown\n",                // unknown verb
        "open ../../etc/passwd\n",   // not a URL
        QByteArray(SingleInstanceMessage::maximumLength + 10, 'a') + '\n',
    };
    for (const QByteArray& request : requests)
        EXPECT_EQ(sendRaw(instance->socketPath(), request), QByteArray()) << request.left(40).constData();
    // A well-formed request afterwards still gets "ok\n", so the refusals did not stop the server,
    // and a count of 1 shows that none of them was emitted.
    EXPECT_EQ(sendRaw(instance->socketPath(), "activate\n"), QByteArray("ok\n"));
    EXPECT_EQ(received.size(), 1);
}

TEST(SingleInstance, TheLockGoesWithTheInstanceAndAStaleSocketIsReplaced)
{
    const QString folder = freshFolder();
    {
        // first is destroyed at the end of this scope. If the lock stayed held, the next claim
        // would be forwarded instead of claimed.
        std::unique_ptr<SingleInstance> first = claimed(SingleInstance::claimOrForward(folder, SingleInstanceMessage::activate()));
        ASSERT_TRUE(first);
    }
    // An instance that died left its socket file behind (a bound socket nobody listens on).
    const QString socketPath = folder + QStringLiteral("/instance.socket");
    // bind creates the socket file, but nothing ever listens on it, so connecting fails as it
    // would after an instance died, and the file stays after close.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(socketPath);
    std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale);

    // The claim succeeds despite the file, so a socket that refuses connections is treated as
    // stale and replaced.
    std::unique_ptr<SingleInstance> second = claimed(SingleInstance::claimOrForward(folder, SingleInstanceMessage::activate()));
    ASSERT_TRUE(second);
    QSignalSpy received(second.get(), &SingleInstance::messageReceived);
    second->startServing();
    // A forward that reaches second shows the replacing socket is live.
    EXPECT_TRUE(std::holds_alternative<SingleInstance::Forwarded>(secondStart(folder, SingleInstanceMessage::activate())));
    EXPECT_EQ(received.size(), 1);
}

TEST(SingleInstance, AFolderOthersCanEnterIsRefused)
{
    const QString open = freshFolder();
    // With mode 0755, group and others can enter the folder, which is reported as unsafeFolder.
    ASSERT_TRUE(QDir().mkpath(open));
    ::chmod(QFile::encodeName(open).constData(), 0755);
    Outcome outcome = SingleInstance::claimOrForward(open, SingleInstanceMessage::activate());
    ASSERT_TRUE(std::holds_alternative<SingleInstanceError>(outcome));
    EXPECT_EQ(std::get<SingleInstanceError>(outcome).code, SingleInstanceError::Code::unsafeFolder);

    // A link in place of the folder is not followed.
    const QString target = testing::TemporaryHome::path() + QStringLiteral("/elsewhere");
    // The target has mode 0700 and would pass the mode check, so the refusal must come from the
    // link itself.
    ASSERT_TRUE(QDir().mkpath(target));
    ::chmod(QFile::encodeName(target).constData(), 0700);
    const QString link = testing::TemporaryHome::path() + QStringLiteral("/run/linked");
    ASSERT_TRUE(QFile::link(target, link));
    outcome = SingleInstance::claimOrForward(link, SingleInstanceMessage::activate());
    ASSERT_TRUE(std::holds_alternative<SingleInstanceError>(outcome));
    EXPECT_EQ(std::get<SingleInstanceError>(outcome).code, SingleInstanceError::Code::unsafeFolder);
    EXPECT_FALSE(std::get<SingleInstanceError>(outcome).description().isEmpty());
}

} // namespace
} // namespace kelmar
