#include "account/reel_cloud_transport.h"

#include "platform/log_categories.h"
#include "account/reel_cloud_transport_exchange.h"
#include "platform/tls_configuration.h"

#include <QSslSocket>

#include <qcoro/qcorosignal.h>

#include <memory>

namespace kelmar {
namespace {

// No real answer's header section comes near this; a server that sends more is not
// speaking HTTP to us.
constexpr qsizetype maximumHeaderBytes = 64 * 1024;

using TransportResult = ReelCloudTransportOutcome;

TransportResult transportOutcome(TransportResult::Kind kind, QString reason = {})
{
    TransportResult outcome;
    outcome.kind = kind;
    outcome.reason = std::move(reason);
    return outcome;
}

// One line ending in LF (an optional CR before it is dropped) from `at`; nothing when the
// line is not complete yet.
std::optional<QByteArray> transportLine(const QByteArray& bytes, qsizetype& at)
{
    const qsizetype end = bytes.indexOf('\n', at);
    if (end < 0)
        return std::nullopt;
    QByteArray line = bytes.mid(at, end - at);
    if (line.endsWith('\r'))
        line.chop(1);
    at = end + 1;
    return line;
}

bool isTransportDecimal(const QByteArray& text)
{
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::optional<qint64> chunkSize(QByteArray line)
{
    if (const qsizetype extension = line.indexOf(';'); extension >= 0)
        line.truncate(extension);
    line = line.trimmed();
    if (line.isEmpty() || line.size() > 15)
        return std::nullopt;
    bool ok = false;
    const qint64 size = line.toLongLong(&ok, 16);
    if (!ok || size < 0)
        return std::nullopt;
    return size;
}

struct AnswerHead final {
    int status = 0;
    std::optional<QByteArray> contentLength;
    bool chunked = false;
    bool lengthUntilClose = false;
};

} // namespace

QByteArray ReelCloudTransport::requestBytes(const ReelCloudTransportRequest& request)
{
    QByteArray target = request.url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (request.url.hasQuery())
        target += '?' + request.url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = request.url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (request.url.port() != -1)
        host += ':' + QByteArray::number(request.url.port());

    QByteArray bytes = request.method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto& [name, value] : request.headers) {
        // A value never ends the line it stands on (a machine's model name included).
        QByteArray safe = value;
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
    const auto notHttp = [] { return transportOutcome(TransportResult::Kind::notHttp); };
    const auto cutOff = [] {
        return transportOutcome(TransportResult::Kind::transferFailed,
                                QStringLiteral("The connection closed before the whole answer arrived."));
    };
    const auto more = [&]() -> std::optional<TransportResult> {
        if (closed)
            return cutOff();
        return std::nullopt;
    };
    if (received.size() >= 5 && !received.startsWith("HTTP/"))
        return notHttp();

    qsizetype at = 0;
    AnswerHead head;
    // Interim answers (100 Continue and the like) come before the real one.
    while (true) {
        const qsizetype headStart = at;
        const auto statusLine = transportLine(received, at);
        if (!statusLine) {
            if (received.size() - headStart > maximumHeaderBytes)
                return notHttp();
            return more();
        }
        const QList<QByteArray> parts = statusLine->split(' ');
        if (parts.size() < 2 || !(parts.at(0) == "HTTP/1.1" || parts.at(0) == "HTTP/1.0") || parts.at(1).size() != 3
            || !isTransportDecimal(parts.at(1)))
            return notHttp();
        head = AnswerHead{};
        head.status = parts.at(1).toInt();
        if (head.status < 100 || head.status == 101)
            return notHttp();
        bool ended = false;
        while (!ended) {
            const auto line = transportLine(received, at);
            if (!line) {
                if (received.size() - headStart > maximumHeaderBytes)
                    return notHttp();
                return more();
            }
            if (at - headStart > maximumHeaderBytes)
                return notHttp();
            if (line->isEmpty()) {
                ended = true;
                break;
            }
            const qsizetype colon = line->indexOf(':');
            if (colon <= 0 || line->at(0) == ' ' || line->at(0) == '\t')
                return notHttp();
            const QByteArray name = line->left(colon).trimmed().toLower();
            const QByteArray value = line->mid(colon + 1).trimmed();
            if (name == "content-length") {
                if (!isTransportDecimal(value) || (head.contentLength && *head.contentLength != value))
                    return notHttp();
                head.contentLength = value;
            } else if (name == "transfer-encoding") {
                const QList<QByteArray> codings = value.toLower().split(',');
                head.chunked = codings.last().trimmed() == "chunked";
                head.lengthUntilClose = !head.chunked;
            }
        }
        if (head.status >= 200)
            break;
    }

    const qsizetype bodyStart = at;
    if (head.status == 204 || head.status == 304) {
        TransportResult outcome = transportOutcome(TransportResult::Kind::answered);
        outcome.status = head.status;
        return outcome;
    }
    if (head.chunked) {
        QByteArray body;
        while (true) {
            const auto sizeLine = transportLine(received, at);
            if (!sizeLine)
                return received.size() - at > 1024 ? std::optional<TransportResult>(notHttp()) : more();
            const auto size = chunkSize(*sizeLine);
            if (!size)
                return notHttp();
            if (*size > maximumBodyBytes - body.size())
                return transportOutcome(TransportResult::Kind::tooLarge);
            if (*size == 0) {
                // Trailer fields, then the empty line that ends the answer.
                while (true) {
                    const auto trailer = transportLine(received, at);
                    if (!trailer)
                        return received.size() - at > maximumHeaderBytes ? std::optional<TransportResult>(notHttp()) : more();
                    if (trailer->isEmpty())
                        break;
                }
                TransportResult outcome = transportOutcome(TransportResult::Kind::answered);
                outcome.status = head.status;
                outcome.body = std::move(body);
                return outcome;
            }
            if (received.size() - at < *size + 2)
                return more();
            body += received.mid(at, *size);
            at += *size;
            if (received.mid(at, 2) != "\r\n")
                return notHttp();
            at += 2;
        }
    }
    if (head.contentLength && !head.lengthUntilClose) {
        const qint64 length = head.contentLength->toLongLong();
        if (length > maximumBodyBytes)
            return transportOutcome(TransportResult::Kind::tooLarge);
        if (received.size() - bodyStart < length)
            return more();
        TransportResult outcome = transportOutcome(TransportResult::Kind::answered);
        outcome.status = head.status;
        outcome.body = received.mid(bodyStart, length);
        return outcome;
    }
    // No length: the answer ends when the server closes the connection.
    if (received.size() - bodyStart > maximumBodyBytes)
        return transportOutcome(TransportResult::Kind::tooLarge);
    if (!closed)
        return std::nullopt;
    TransportResult outcome = transportOutcome(TransportResult::Kind::answered);
    outcome.status = head.status;
    outcome.body = received.mid(bodyStart);
    return outcome;
}

ReelCloudTransportExchange::ReelCloudTransportExchange(ReelCloudTransportRequest request, int idleMilliseconds,
                                                       int totalMilliseconds, qint64 maximumBodyBytes)
    : request_(std::move(request)), maximumBodyBytes_(maximumBodyBytes)
{
    // Precise: a coarse timer may end the exchange up to 5 % before the time the user is told.
    idle_.setSingleShot(true);
    idle_.setTimerType(Qt::PreciseTimer);
    idle_.setInterval(idleMilliseconds);
    total_.setSingleShot(true);
    total_.setTimerType(Qt::PreciseTimer);
    total_.setInterval(totalMilliseconds);
    const auto timedOut = [this] {
        finish(transportOutcome(TransportResult::Kind::timedOut, QStringLiteral("The request timed out.")));
    };
    connect(&idle_, &QTimer::timeout, this, timedOut);
    connect(&total_, &QTimer::timeout, this, timedOut);
}

ReelCloudTransportExchange::~ReelCloudTransportExchange()
{
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
    }
}

void ReelCloudTransportExchange::start()
{
    const bool secure = request_.url.scheme() == QLatin1String("https");
    if ((!secure && request_.url.scheme() != QLatin1String("http")) || request_.url.host().isEmpty()) {
        fail(QStringLiteral("The address is not an http or https address."));
        return;
    }
    socket_ = new QSslSocket(this);
    connect(socket_, &QAbstractSocket::readyRead, this, [this] {
        received_ += socket_->readAll();
        idle_.start();
        readAnswer(false);
    });
    connect(socket_, &QAbstractSocket::bytesWritten, this, [this] { idle_.start(); });
    connect(socket_, &QAbstractSocket::disconnected, this, [this] { readAnswer(true); });
    connect(socket_, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            readAnswer(true);
        else
            fail(socket_->errorString());
    });
    idle_.start();
    total_.start();
    const quint16 port = static_cast<quint16>(request_.url.port(secure ? 443 : 80));
    if (secure) {
        socket_->setSslConfiguration(trustedTlsConfiguration());
        socket_->setPeerVerifyName(request_.url.host());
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
    if (finished_)
        return;
    if (closed)
        received_ += socket_->readAll();
    if (closed && received_.isEmpty()) {
        fail(socket_->errorString().isEmpty() ? QStringLiteral("The server closed the connection.") : socket_->errorString());
        return;
    }
    if (auto outcome = ReelCloudTransport::parseAnswer(received_, closed, maximumBodyBytes_))
        finish(std::move(*outcome));
}

void ReelCloudTransportExchange::fail(const QString& reason)
{
    finish(transportOutcome(TransportResult::Kind::transferFailed, reason));
}

void ReelCloudTransportExchange::finish(ReelCloudTransportOutcome outcome)
{
    if (finished_)
        return;
    finished_ = true;
    outcome_ = std::move(outcome);
    received_.clear();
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
    std::unique_ptr<ReelCloudTransportExchange, void (*)(ReelCloudTransportExchange*)> exchange(
        new ReelCloudTransportExchange(std::move(request), idleMilliseconds, totalMilliseconds, maximumBodyBytes),
        [](ReelCloudTransportExchange* e) { e->deleteLater(); });
    exchange->start();
    if (!exchange->isFinished())
        co_await qCoro(exchange.get(), &ReelCloudTransportExchange::finished);
    ReelCloudTransportOutcome outcome = exchange->outcome();
    if (outcome.kind == TransportResult::Kind::tooLarge)
        qCWarning(lcAccount) << "An account answer passed" << maximumBodyBytes << "bytes and was dropped.";
    co_return outcome;
}

} // namespace kelmar
