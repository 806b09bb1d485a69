/*
 * Sends one HTTP/1.1 request over its own socket and turns the answer into a
 * ReelCloudTransportOutcome. send creates a ReelCloudTransportExchange, starts it and waits for
 * its finished signal. The exchange writes the bytes from requestBytes once the socket is
 * connected (for https, once it is encrypted), then feeds each piece it reads to a
 * ReelCloudAnswerReader. A reader outcome, a socket error, a close or either timer ends the
 * exchange through finish. finish acts only once: it records the outcome, stops both timers and
 * aborts the socket, so later signals change nothing.
 */
#include "account/reel_cloud_transport.h"

#include "account/reel_cloud_transport_exchange.h"
#include "platform/error_detail.h"
#include "platform/log_categories.h"
#include "platform/tls_configuration.h"

#include <QSslSocket>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <memory>

namespace kelmar {
namespace {

// What Qt's socket may gather before it is read: the answer is read as it arrives, so no
// more than this waits anywhere but in the reader.
constexpr qint64 socketReadBufferBytes = 64 * 1024;

ReelCloudTransportOutcome exchangeOutcome(ReelCloudTransportOutcome::Kind kind, QString reason = {})
{
    ReelCloudTransportOutcome outcome;
    outcome.kind = kind;
    outcome.reason = std::move(reason);
    return outcome;
}

} // namespace

QByteArray ReelCloudTransport::requestBytes(const ReelCloudTransportRequest& request)
{
    QByteArray target = request.url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (request.url.hasQuery())
        target += '?' + request.url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = request.url.host(QUrl::FullyEncoded).toLatin1();
    // An IPv6 host holds colons and goes in brackets, with any port after them: "[::1]:8443".
    if (host.contains(':'))
        host = '[' + host + ']';
    if (request.url.port() != -1)
        host += ':' + QByteArray::number(request.url.port());

    QByteArray bytes = request.method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto& [name, value] : request.headers) {
        // A value never ends the line it stands on (a machine's model name included).
        QByteArray safe = value;
        // Only values are cleaned: CR, LF and NUL each become a space, so "a\r\nb" is sent as "a
        // b".
        safe.replace('\r', ' ').replace('\n', ' ').replace('\0', ' ');
        bytes += name + ": " + safe + "\r\n";
    }
    if (request.body)
        bytes += "Content-Length: " + QByteArray::number(request.body->size()) + "\r\n";
    bytes += "\r\n";
    if (request.body)
        bytes += *request.body;
    return bytes;
}

std::optional<ReelCloudTransportOutcome> ReelCloudTransport::parseAnswer(const QByteArray& received, bool closed,
                                                                         qint64 maximumBodyBytes)
{
    // A fresh reader sees everything received so far. While the connection is open, no outcome
    // means more bytes are needed and gives nullopt; once it is closed, the reader decides from
    // what it has.
    ReelCloudAnswerReader reader(maximumBodyBytes);
    if (auto outcome = reader.read(received))
        return outcome;
    if (closed)
        return reader.closed();
    return std::nullopt;
}

ReelCloudTransportExchange::ReelCloudTransportExchange(ReelCloudTransportRequest request, int idleMilliseconds,
                                                       int totalMilliseconds, qint64 maximumBodyBytes)
    : request_(std::move(request)), reader_(maximumBodyBytes)
{
    // Precise: a coarse timer may end the exchange up to 5 % before the time the user is told.
    idle_.setSingleShot(true);
    idle_.setTimerType(Qt::PreciseTimer);
    idle_.setInterval(idleMilliseconds);
    total_.setSingleShot(true);
    total_.setTimerType(Qt::PreciseTimer);
    total_.setInterval(totalMilliseconds);
    // Both timers end the exchange as timedOut. The idle timer is restarted on every read and
    // write; the total timer never is.
    const auto timedOut = [this] {
        finish(exchangeOutcome(ReelCloudTransportOutcome::Kind::timedOut));
    };
    connect(&idle_, &QTimer::timeout, this, timedOut);
    connect(&total_, &QTimer::timeout, this, timedOut);
}

ReelCloudTransportExchange::~ReelCloudTransportExchange()
{
    if (socket_) {
        // Signals are cut before abort so that none of them reaches this exchange while it is
        // being destroyed.
        socket_->disconnect(this);
        socket_->abort();
    }
}

void ReelCloudTransportExchange::start()
{
    const bool secure = request_.url.scheme() == QLatin1String("https");
    // Any other scheme, or an empty host, fails before a socket exists and is reported as
    // HostNotFoundError.
    if ((!secure && request_.url.scheme() != QLatin1String("http")) || request_.url.host().isEmpty()) {
        fail(ErrorDetail::socket(QAbstractSocket::HostNotFoundError,
                                 QStringLiteral("The address is not an http or https address."), lcAccount()));
        return;
    }
    socket_ = new QSslSocket(this);
    socket_->setReadBufferSize(socketReadBufferBytes);
    connect(socket_, &QAbstractSocket::readyRead, this, [this] {
        idle_.start();
        readAnswer(false);
    });
    connect(socket_, &QAbstractSocket::bytesWritten, this, [this] { idle_.start(); });
    connect(socket_, &QAbstractSocket::disconnected, this, [this] { readAnswer(true); });
    // A remote close reported as an error is read like a normal close, so an answer that ends by
    // closing the connection is still used.
    connect(socket_, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            readAnswer(true);
        else
            fail(ErrorDetail::socket(error, socket_->errorString(), lcAccount()));
    });
    // Both timers run from before the connection, so name lookup, connecting and the TLS handshake
    // all count against them.
    idle_.start();
    total_.start();
    const quint16 port = static_cast<quint16>(request_.url.port(secure ? 443 : 80));
    if (secure) {
        socket_->setSslConfiguration(trustedTlsConfiguration());
        socket_->setPeerVerifyName(request_.url.host());
        // For https the request waits for encrypted rather than connected, so nothing is written
        // before the handshake and its verification.
        connect(socket_, &QSslSocket::encrypted, this, &ReelCloudTransportExchange::sendRequest);
        socket_->connectToHostEncrypted(request_.url.host(), port);
    } else {
        connect(socket_, &QAbstractSocket::connected, this, &ReelCloudTransportExchange::sendRequest);
        socket_->connectToHost(request_.url.host(), port);
    }
}

void ReelCloudTransportExchange::sendRequest()
{
    if (finished_)
        return;
    socket_->write(ReelCloudTransport::requestBytes(request_));
}

void ReelCloudTransportExchange::readAnswer(bool closed)
{
    // What arrived is read piece by piece and never gathered: the reader keeps what it needs.
    while (!finished_ && socket_->bytesAvailable() > 0) {
        const QByteArray piece = socket_->read(socketReadBufferBytes);
        // The peak counts what the reader holds, plus the new piece, plus what the socket still
        // buffers: 10 KB held, a 64 KB piece and 20 KB waiting give 94 KB.
        peakHeldBytes_ = std::max(peakHeldBytes_, reader_.heldBytes() + piece.size() + socket_->bytesAvailable());
        if (auto outcome = reader_.read(piece))
            finish(std::move(*outcome));
    }
    // Without an outcome, only a close ends the exchange here; otherwise a later read, error or
    // timer will.
    if (finished_ || !closed)
        return;
    if (!reader_.hasReceivedAnything()) {
        const QAbstractSocket::SocketError error = socket_->error();
        // When nothing was received, a plain close with no recorded socket error is reported as
        // RemoteHostClosedError.
        fail(ErrorDetail::socket(error == QAbstractSocket::UnknownSocketError ? QAbstractSocket::RemoteHostClosedError : error,
                                 socket_->errorString(), lcAccount()));
        return;
    }
    // Once something has arrived, the reader decides what the close means, for example a body that
    // ends with the connection.
    finish(reader_.closed());
}

void ReelCloudTransportExchange::fail(const QString& reason)
{
    finish(exchangeOutcome(ReelCloudTransportOutcome::Kind::transferFailed, reason));
}

void ReelCloudTransportExchange::finish(ReelCloudTransportOutcome outcome)
{
    // The first outcome wins: a timer firing after the reader finished, or a socket error after a
    // timeout, is ignored.
    if (finished_)
        return;
    finished_ = true;
    outcome_ = std::move(outcome);
    outcome_.peakHeldBytes = std::max(peakHeldBytes_, reader_.heldBytes());
    // Replacing the reader with a zero-limit one releases whatever it was holding.
    reader_ = ReelCloudAnswerReader(0);
    idle_.stop();
    total_.stop();
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
    }
    Q_EMIT finished();
}

QCoro::Task<ReelCloudTransportOutcome> ReelCloudTransport::send(ReelCloudTransportRequest request, int idleMilliseconds,
                                                                int totalMilliseconds, qint64 maximumBodyBytes)
{
    // The exchange is freed with deleteLater, so it outlives the signal handler in which finish
    // emitted finished.
    std::unique_ptr<ReelCloudTransportExchange, void (*)(ReelCloudTransportExchange*)> exchange(
        new ReelCloudTransportExchange(std::move(request), idleMilliseconds, totalMilliseconds, maximumBodyBytes),
        [](ReelCloudTransportExchange* e) { e->deleteLater(); });
    exchange->start();
    // start may already have finished, as with a bad scheme. Its finished signal has then already
    // been emitted, so waiting for it would never end.
    if (!exchange->isFinished())
        co_await qCoro(exchange.get(), &ReelCloudTransportExchange::finished);
    ReelCloudTransportOutcome outcome = exchange->outcome();
    if (outcome.kind == ReelCloudTransportOutcome::Kind::tooLarge)
        qCWarning(lcAccount) << "An account answer passed" << maximumBodyBytes << "bytes and was dropped.";
    else if (outcome.kind == ReelCloudTransportOutcome::Kind::notHttp)
        qCWarning(lcAccount) << "An account answer was not readable HTTP and was dropped after" << outcome.peakHeldBytes
                             << "bytes held.";
    co_return outcome;
}

} // namespace kelmar
