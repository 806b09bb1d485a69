#include "support/fake_vendor_server.h"

#include "support/test_tls_authority.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSslSocket>
#include <QSet>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace kelmar::testing {

class FakeVendorServer::Server final : public QAbstractHttpServer {
public:
    QList<Request> received;
    QMap<QString, Answer> answers;
    QSet<QString> silent;
    // QPointer becomes null when a socket is deleted, which openUnansweredRequests() relies on.
    QList<QPointer<QTcpSocket>> held; // the connections of the requests left unanswered
    struct Stream final {
        QByteArray head;
        QByteArray piece;
        int intervalMilliseconds = 0;
    };
    QMap<QString, Stream> streams;
    // The sum of what socket writes accepted across all streams.
    qint64 streamed = 0;
    // Read by the interval streams' timers before each piece.
    bool streamsStopped = false;

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        const Request seen = Request::from(request);
        received.append(seen);
        // Silence takes precedence over both streams and answers for the same path.
        if (silent.contains(seen.path)) {
            held.append(socket);
            return true; // taken, and left unanswered
        }
        if (const auto stream = streams.constFind(seen.path); stream != streams.cend()) {
            // Stream bytes go to the socket as they are, with no responder, so the head has to
            // carry the status line and headers itself.
            startStream(*stream, socket);
            return true;
        }

        // Every answer is declared as application/json, whatever its status.
        const Answer answer = answers.value(seen.path, Answer{404, {}});
        QHttpServerResponder responder = makeResponder(request, socket);
        const QByteArray contentType = "application/json";
        responder.write(answer.body, contentType, static_cast<QHttpServerResponder::StatusCode>(answer.status));
        return true;
    }

    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

private:
    void send(QTcpSocket* socket, const QByteArray& bytes)
    {
        streamed += socket->write(bytes);
    }

    void startStream(const Stream& stream, QTcpSocket* socket)
    {
        send(socket, stream.head);
        if (stream.intervalMilliseconds > 0) {
            // Parented to the socket, so the timer dies with the connection.
            auto* timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket, [this, socket, piece = stream.piece] {
                if (!streamsStopped && socket->state() == QAbstractSocket::ConnectedState)
                    send(socket, piece);
            });
            timer->start(stream.intervalMilliseconds);
            return;
        }
        // As fast as the client reads: a little more each time the last bytes left, never
        // piling up in this server's own buffer.
        QByteArray batch;
        // The piece is repeated to at least 16 KiB: a 1000-byte piece gives 17 copies, 17000
        // bytes.
        while (batch.size() < 16 * 1024)
            batch += stream.piece;
        // Over TLS, bytesWritten fires when the bytes are encrypted, not when they leave:
        // what waits encrypted counts too.
        auto* secure = qobject_cast<QSslSocket*>(socket);
        const auto more = [this, socket, secure, batch] {
            const qint64 waiting = socket->bytesToWrite() + (secure ? secure->encryptedBytesToWrite() : 0);
            // More is written only while under 64 KiB waits to go out, so the server's buffer
            // stays bounded.
            if (socket->state() == QAbstractSocket::ConnectedState && waiting < 64 * 1024)
                send(socket, batch);
        };
        // With the socket as context, the connection goes away when the socket is destroyed.
        QObject::connect(socket, &QAbstractSocket::bytesWritten, socket, more);
        if (secure)
            QObject::connect(secure, &QSslSocket::encryptedBytesWritten, socket, more);
        // The first batch goes out at once; after that, each bytesWritten brings another.
        more();
    }
};

namespace {

// Methods not listed here are recorded as "OTHER".
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    default:
        return "OTHER";
    }
}

} // namespace

FakeVendorServer::Request FakeVendorServer::Request::from(const QHttpServerRequest& request)
{
    Request seen;
    seen.method = methodName(request.method());
    seen.path = request.url().path();
    seen.query = request.url().query();
    seen.headers = request.headers();
    seen.body = request.body();
    // The counter is shared by every server in the process and starts at 1, so sequence orders
    // requests across servers as well.
    static quint64 received = 0;
    seen.sequence = ++received;
    return seen;
}

QByteArray FakeVendorServer::Request::header(const QByteArray& name) const
{
    // Returns the first match, compared ignoring case, or an empty value; hasHeader() tells an
    // absent header from an empty one.
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

bool FakeVendorServer::Request::hasHeader(const QByteArray& name) const
{
    for (const auto& pair : headers)
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

FakeVendorServer::FakeVendorServer() : server_(std::make_unique<Server>())
{
    const TestTlsAuthority& authority = TestTlsAuthority::shared();
    authority.installTrustedRoot();
    server_->sslSetup(authority.serverCertificate, authority.serverKey);
    port_ = server_->listen(QHostAddress::LocalHost, 0);
}

FakeVendorServer::~FakeVendorServer() = default;

QUrl FakeVendorServer::origin() const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(port_));
}

void FakeVendorServer::answer(const QString& path, int status, const QByteArray& body)
{
    // Replaces any earlier answer for the path.
    server_->answers.insert(path, Answer{status, body});
}

void FakeVendorServer::staySilent(const QString& path)
{
    server_->silent.insert(path);
}

void FakeVendorServer::stream(const QString& path, const QByteArray& head, const QByteArray& piece, int intervalMilliseconds)
{
    server_->streams.insert(path, Server::Stream{head, piece, intervalMilliseconds});
}

qint64 FakeVendorServer::streamedBytes() const
{
    return server_->streamed;
}

void FakeVendorServer::stopStreams()
{
    server_->streamsStopped = true;
}

int FakeVendorServer::openUnansweredRequests() const
{
    return static_cast<int>(std::count_if(server_->held.cbegin(), server_->held.cend(), [](const QPointer<QTcpSocket>& socket) {
        return socket && socket->state() == QAbstractSocket::ConnectedState;
    }));
}

// Builds compact JSON with token, user {id, name, email} and a fixed expiresAt.
QByteArray FakeVendorServer::authReply(const QString& token, const QString& id, const QString& name, const QString& email)
{
    QJsonObject user;
    user.insert(QStringLiteral("id"), id);
    user.insert(QStringLiteral("name"), name);
    user.insert(QStringLiteral("email"), email);
    QJsonObject reply;
    reply.insert(QStringLiteral("token"), token);
    reply.insert(QStringLiteral("user"), user);
    reply.insert(QStringLiteral("expiresAt"), QStringLiteral("2030-01-01T00:00:00.000Z"));
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

QList<FakeVendorServer::Request> FakeVendorServer::requests() const
{
    return server_->received;
}

QList<FakeVendorServer::Request> FakeVendorServer::requestsTo(const QString& path) const
{
    QList<Request> matching;
    // Matches the path exactly; the query is not compared.
    for (const Request& request : server_->received)
        if (request.path == path)
            matching.append(request);
    return matching;
}

} // namespace kelmar::testing
