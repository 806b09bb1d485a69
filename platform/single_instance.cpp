/*
 * Keeps one instance per user with an exclusive flock on a lock file and a Unix stream socket
 * beside it in a private folder. claimOrForward either takes the lock and binds the listening
 * socket, or sends the encoded message line to the holder and waits for "ok\n", retrying until the
 * deadline while nobody answers. Once the claiming instance calls startServing, QSocketNotifiers
 * drive acceptConnections, readFrom and dropConnection from the event loop. connections_ maps each
 * client descriptor to its buffer, notifier and timeout timer. A connection may deliver one line,
 * which is acknowledged and emitted as messageReceived.
 */
#include "platform/single_instance.h"

#include "platform/localized_text.h"
#include "platform/lock_holder.h"
#include "platform/paths.h"
#include "platform/posix_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kelmar {
namespace {

using Clock = std::chrono::steady_clock;

const char* const lockName = SingleInstance::lockFileName;
const char* const socketName = SingleInstance::socketFileName;
// Sent by the instance after it accepts a request. sendRequest compares received bytes against it
// without the terminating null.
constexpr char acknowledgement[] = "ok\n";

// The default argument reads errno at the call, so it must be built right after the failing system
// call.
SingleInstanceError systemError(const QString& path, int number = errno)
{
    return {SingleInstanceError::Code::systemCall, path, number};
}

SingleInstanceError unsafe(const QString& path) { return {SingleInstanceError::Code::unsafeFolder, path, 0}; }

// Fails when the encoded path does not fit together with a terminating null; the zero-initialised
// address supplies that null. On Linux sun_path is 108 bytes, so a path of 108 bytes or more is
// rejected.
std::optional<sockaddr_un> socketAddress(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address {};
    if (name.size() >= static_cast<qsizetype>(sizeof address.sun_path))
        return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
    return address;
}

// SO_PEERCRED gives the user of the peer process. When the call fails or reports an odd size,
// nothing is returned, and nullopt never equals getuid(), so callers treat the peer as another
// user.
std::optional<uid_t> peerUser(int fd)
{
    ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

// Clamped at zero, so an expired deadline makes poll return at once instead of blocking.
int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// notConnected and closedWithoutAnswer make claimOrForward try the lock again. sentWithoutAnswer
// ends the call without confirmation; acknowledged ends it confirmed.
enum class SendResult { notConnected, closedWithoutAnswer, sentWithoutAnswer, acknowledged };

// Connects to the instance's socket, sends the line and waits for its answer until the deadline.
SendResult sendRequest(const sockaddr_un& address, const QByteArray& line, Clock::time_point deadline)
{
    // The socket is non-blocking, so a connect to a full listen queue fails at once. All waiting
    // below goes through poll with the shared deadline.
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.isValid())
        return SendResult::notConnected;
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return SendResult::notConnected; // no socket yet, a stale one, or a full queue
    // Only an instance of this same user is told anything.
    if (peerUser(fd.get()) != ::getuid())
        return SendResult::notConnected;

    // Partial sends continue from the sent offset. EAGAIN waits for writability until the
    // deadline; any other failure or a zero-byte send gives up.
    qsizetype sent = 0;
    while (sent < line.size()) {
        const ssize_t n = ::send(fd.get(), line.constData() + sent, static_cast<size_t>(line.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready {fd.get(), POLLOUT, 0};
            if (::poll(&ready, 1, millisecondsUntil(deadline)) <= 0)
                return SendResult::closedWithoutAnswer;
            continue;
        }
        return SendResult::closedWithoutAnswer;
    }
    (void)::shutdown(fd.get(), SHUT_WR);

    // Shutting the write side first tells the instance the request is complete. The answer builds
    // up across reads and must equal "ok\n"; three bytes that do not match count as no answer.
    QByteArray answer;
    for (;;) {
        pollfd ready {fd.get(), POLLIN, 0};
        const int polled = ::poll(&ready, 1, millisecondsUntil(deadline));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return SendResult::sentWithoutAnswer; // the instance is busy; the request waits in its queue
        char buffer[16];
        const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return SendResult::closedWithoutAnswer;
        answer.append(buffer, n);
        if (answer == acknowledgement)
            return SendResult::acknowledged;
        if (answer.size() >= static_cast<qsizetype>(sizeof acknowledgement) - 1)
            return SendResult::closedWithoutAnswer;
    }
}

} // namespace

// Per-client state owned by connections_: the descriptor, the bytes read so far, and a notifier
// and timer parented to the SingleInstance and released in dropConnection.
struct SingleInstance::Connection {
    UniqueFd fd;
    QByteArray buffer;
    QSocketNotifier* notifier = nullptr;
    QTimer* timer = nullptr;
};

// A diagnostic printed on the terminal before any window exists.
QString SingleInstanceError::description() const
{
    // Only systemCall reports errorNumber; noAnswer and invalidMessage do not mention the path.
    switch (code) {
    case Code::unsafeFolder:
        return KELMAR_AS_IS("The folder %1 is not a private folder of this user, so Kelmar Clipboard cannot make sure "
                              "that it runs only once.")
            .arg(path);
    case Code::pathTooLong:
        return KELMAR_AS_IS("The path %1 is too long for the local socket that keeps Kelmar Clipboard to one instance.")
            .arg(path);
    case Code::systemCall:
        return KELMAR_AS_IS("Kelmar Clipboard could not use %1: %2.").arg(path, PosixError{errorNumber}.text());
    case Code::noAnswer:
        return KELMAR_AS_IS("Kelmar Clipboard is already running but did not take the request in time.");
    case Code::invalidMessage:
        return KELMAR_AS_IS("The request for the running Kelmar Clipboard is not valid.");
    }
    return {};
}

// mkdir tolerates an existing folder, then lstat checks what is actually there without following a
// link. A link, another user's folder, or any group or other bit (0077) makes it unsafe: 0750
// fails, 0700 passes.
std::optional<SingleInstanceError> SingleInstance::preparePrivateFolder(const QString& folder)
{
    const QByteArray name = QFile::encodeName(folder);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return systemError(folder);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0)
        return systemError(folder);
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 0077) != 0)
        return unsafe(folder);
    return std::nullopt;
}

std::optional<pid_t> SingleInstance::runningInstance(const QString& folder)
{
    return exclusiveLockHolder(folder + QStringLiteral("/") + QLatin1String(lockName));
}

QString SingleInstance::defaultFolder()
{
    return runtimeDirectory() + QStringLiteral("/") + QLatin1String(applicationDomain);
}

std::variant<SingleInstance::Claimed, SingleInstance::Forwarded, SingleInstanceError>
SingleInstance::claimOrForward(const QString& folder, const std::optional<SingleInstanceMessage>& message,
                               std::chrono::milliseconds patience)
{
    // The deadline counts from the start of the call, not from the first send.
    const auto deadline = Clock::now() + patience;
    if (auto problem = preparePrivateFolder(folder))
        return *problem;

    const QString lockPath = folder + QStringLiteral("/") + QLatin1String(lockName);
    const QString socketPath = folder + QStringLiteral("/") + QLatin1String(socketName);
    // Path length and message validity are checked before the lock file is opened, so these errors
    // return without creating it.
    const auto address = socketAddress(socketPath);
    if (!address)
        return SingleInstanceError{SingleInstanceError::Code::pathTooLong, socketPath, 0};
    std::optional<QByteArray> line;
    if (message) {
        line = message->encoded();
        if (!line)
            return SingleInstanceError{SingleInstanceError::Code::invalidMessage, {}, 0};
    }

    // O_NOFOLLOW makes open fail with ELOOP on a symbolic link, which is reported as unsafe.
    // O_CREAT with 0600 creates the file on first use, and fstat then checks the opened file is a
    // regular file of this user.
    UniqueFd lock(::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock.isValid())
        return errno == ELOOP ? unsafe(lockPath) : systemError(lockPath);
    struct stat info {};
    if (::fstat(lock.get(), &info) != 0)
        return systemError(lockPath);
    if (!S_ISREG(info.st_mode) || info.st_uid != ::getuid())
        return unsafe(lockPath);

    for (;;) {
        // LOCK_NB returns at once; EWOULDBLOCK means another process holds the lock. The lock
        // lasts as long as this descriptor, which Claimed hands to the new object.
        if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
            // This process is the instance. A socket file left by an instance that
            // ended without cleaning up is replaced; nobody else can hold the lock now.
            UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
            if (!listener.isValid())
                return systemError(socketPath);
            const QByteArray name = QFile::encodeName(socketPath);
            // bind fails when the path exists, so a leftover socket file is removed first; a
            // missing one is fine.
            if (::unlink(name.constData()) != 0 && errno != ENOENT)
                return systemError(socketPath);
            if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
                return systemError(socketPath);
            (void)::chmod(name.constData(), 0600);
            // Up to 64 clients can queue before startServing runs. Beyond that, non-blocking
            // connects fail and the client retries.
            if (::listen(listener.get(), 64) != 0)
                return systemError(socketPath);
            return Claimed{std::unique_ptr<SingleInstance>(
                new SingleInstance(folder, std::move(lock), std::move(listener)))};
        }
        // Any other flock failure ends the call.
        if (errno != EWOULDBLOCK && errno != EINTR)
            return systemError(lockPath);

        if (!line)
            return Forwarded{false}; // another instance holds the lock; nothing to tell it
        // With the default 1600 ms, each failed round sleeps 25 ms and tries the lock again, so
        // there are at most about 64 rounds before noAnswer. If the holder ends meanwhile, a later
        // round takes the lock.
        switch (sendRequest(*address, *line, deadline)) {
        case SendResult::acknowledged:
            return Forwarded{true};
        case SendResult::sentWithoutAnswer:
            return Forwarded{false};
        case SendResult::notConnected:
        case SendResult::closedWithoutAnswer:
            // The instance is still starting or is just ending: try the lock again.
            break;
        }
        if (Clock::now() >= deadline)
            return SingleInstanceError{SingleInstanceError::Code::noAnswer, socketPath, 0};
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

SingleInstance::SingleInstance(QString folder, UniqueFd lock, UniqueFd listener)
    : folder_(std::move(folder)), lock_(std::move(lock)), listener_(std::move(listener))
{
}

// Serving stops first, removing the socket file while lock_ is still held; the lock closes
// afterwards with the members.
SingleInstance::~SingleInstance() { stopServing(); }

QString SingleInstance::socketPath() const { return folder_ + QStringLiteral("/") + QLatin1String(socketName); }

// A second call does nothing. After stopServing, listener_ is invalid, so serving cannot restart.
void SingleInstance::startServing()
{
    if (listenerNotifier_ || !listener_.isValid())
        return;
    listenerNotifier_ = new QSocketNotifier(listener_.get(), QSocketNotifier::Read, this);
    connect(listenerNotifier_, &QSocketNotifier::activated, this, [this] { acceptConnections(); });
    // Requests that arrived before the event loop ran are read at once.
    QTimer::singleShot(0, this, [this] { acceptConnections(); });
}

void SingleInstance::stopServing()
{
    // Each dropConnection erases its map entry, so the loop ends on an empty map. The socket file
    // is unlinked only while the listener was open, so a repeated call leaves the path alone.
    while (!connections_.empty())
        dropConnection(connections_.begin()->first);
    if (listenerNotifier_) {
        listenerNotifier_->setEnabled(false);
        listenerNotifier_->deleteLater();
        listenerNotifier_ = nullptr;
    }
    if (listener_.isValid()) {
        listener_.reset();
        (void)::unlink(QFile::encodeName(socketPath()).constData());
    }
}

// Accepts until the non-blocking accept4 reports nothing waiting. A connection refused for its
// user or for the limit closes when fd leaves scope, unanswered. Each kept connection gets a
// notifier, a single-shot timer of connectionTimeout that drops it, and an immediate read for data
// already queued.
void SingleInstance::acceptConnections()
{
    while (listener_.isValid()) {
        UniqueFd fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd.isValid()) {
            // ECONNABORTED means the client left before it was accepted; the next one is taken.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // EAGAIN: nothing more waiting
        }
        // Another user's process is never heard; too many at once are turned away.
        if (peerUser(fd.get()) != ::getuid() || static_cast<int>(connections_.size()) >= maximumPendingConnections)
            continue;

        // While a connection is open, no other connection can have its descriptor number, so the
        // number serves as map key and is captured by the lambdas.
        const int key = fd.get();
        auto connection = std::make_unique<Connection>();
        connection->fd = std::move(fd);
        connection->notifier = new QSocketNotifier(key, QSocketNotifier::Read, this);
        connect(connection->notifier, &QSocketNotifier::activated, this, [this, key] { readFrom(key); });
        connection->timer = new QTimer(this);
        connection->timer->setSingleShot(true);
        connect(connection->timer, &QTimer::timeout, this, [this, key] { dropConnection(key); });
        connection->timer->start(connectionTimeout);
        connections_.emplace(key, std::move(connection));
        readFrom(key);
    }
}

void SingleInstance::readFrom(int fd)
{
    // Returns early when the descriptor was already dropped, such as for a notifier event queued
    // before the drop.
    const auto found = connections_.find(fd);
    if (found == connections_.end())
        return;
    Connection& connection = *found->second;

    // Reads everything available. For example, a client sends "x\n" and shuts its write side: two
    // bytes are appended, recv then returns 0, and since a newline is present the line is handled
    // below.
    for (;;) {
        char buffer[1024];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n <= 0) {
            // Closed (or failed) before a whole line arrived.
            if (!connection.buffer.contains('\n')) {
                dropConnection(fd);
                return;
            }
            break;
        }
        connection.buffer.append(buffer, n);
        // Checked after each append, so a client that sends more than maximumLength bytes is
        // dropped unanswered, even when a newline came.
        if (connection.buffer.size() > SingleInstanceMessage::maximumLength) {
            dropConnection(fd);
            return;
        }
    }

    const qsizetype newline = connection.buffer.indexOf('\n');
    // Without a newline the connection stays open for more data until its timer drops it.
    if (newline < 0)
        return; // wait for the rest
    // One line per connection, with nothing after it.
    std::optional<SingleInstanceMessage> message;
    // Only a newline that is the last byte received leads to a parse, of the bytes before it;
    // "a\nb" gets no parse and no acknowledgement.
    if (newline == connection.buffer.size() - 1)
        message = SingleInstanceMessage::parse(QByteArrayView(connection.buffer).first(newline));
    // "ok\n" is sent before the drop, so the client sees it and then end of stream. The signal is
    // emitted after the map entry is gone, so slots run with no reference to the connection.
    if (message)
        (void)::send(fd, acknowledgement, sizeof acknowledgement - 1, MSG_NOSIGNAL);
    dropConnection(fd);
    if (message)
        Q_EMIT messageReceived(*message);
}

// The Connection is moved out of the map before teardown, so a late notifier or timer event finds
// no key. deleteLater is used because this can run inside the timer's or notifier's own handler.
void SingleInstance::dropConnection(int fd)
{
    const auto found = connections_.find(fd);
    if (found == connections_.end())
        return;
    std::unique_ptr<Connection> connection = std::move(found->second);
    connections_.erase(found);
    connection->notifier->setEnabled(false);
    connection->notifier->deleteLater();
    connection->timer->stop();
    connection->timer->deleteLater();
    // The descriptor closes with the connection.
}

} // namespace kelmar

#include "moc_single_instance.cpp"
