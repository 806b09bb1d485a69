#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrl>

#include <memory>

class QAbstractHttpServer;
class QHttpServerRequest;

namespace kelmar::testing {

// The path of the vendor's e-mail sign-in call.
inline const QString vendorEmailSignInPath = QStringLiteral("/api/fetcher/email-signin");

// The vendor's account service, faked on 127.0.0.1 over TLS from the test authority.
// It records every request it receives and answers each path from a table of canned
// answers (404 with an empty body for anything else).
class FakeVendorServer final {
public:
    struct Request final {
        QByteArray method;
        QString path;
        QString query;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // Counts every request any fake server received in this process, so tests can
        // tell the order of calls across servers.
        quint64 sequence = 0;

        // The value of a header (names compared without case); empty when absent.
        QByteArray header(const QByteArray& name) const;
        bool hasHeader(const QByteArray& name) const;

        // The record of a request a fake server received.
        static Request from(const QHttpServerRequest& request);
    };

    struct Answer final {
        int status = 200;
        QByteArray body;
    };

    // Starts listening at once; trusts the test root through the environment.
    FakeVendorServer();
    ~FakeVendorServer();

    // https://127.0.0.1:<port>
    QUrl origin() const;

    // Answers the next and every later request to the path with this answer.
    void answer(const QString& path, int status, const QByteArray& body);
    // Takes the requests to the path and never answers them (a service that hangs).
    void staySilent(const QString& path);
    // Answers requests to the path with the raw bytes `head`, then `piece` again and again
    // until the client closes the connection: one piece every `intervalMilliseconds`, or
    // with 0 as fast as the client reads them (a hostile server that never ends its answer).
    void stream(const QString& path, const QByteArray& head, const QByteArray& piece, int intervalMilliseconds);
    // The bytes the streamed answers have sent so far.
    qint64 streamedBytes() const;
    // From now on the streamed answers send nothing more and stay open: a server gone quiet.
    void stopStreams();
    // The requests taken by staySilent() whose connection is still open: a client that
    // gave up on one has closed it, so no late answer can reach it.
    int openUnansweredRequests() const;
    // A well-formed sign-in reply for a user.
    static QByteArray authReply(const QString& token, const QString& id, const QString& name, const QString& email);

    QList<Request> requests() const;
    // Requests to one path.
    QList<Request> requestsTo(const QString& path) const;

private:
    class Server;
    std::unique_ptr<Server> server_;
    quint16 port_ = 0;
};

} // namespace kelmar::testing
