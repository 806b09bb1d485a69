#pragma once

#include "support/fake_vendor_server.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace kelmar::testing {

// Google's token endpoint and the Drive v3 calls of the backup, faked on 127.0.0.1 over
// TLS from the test authority. Files, their revisions and the trash live in memory, so
// several simulated machines can share one server. Every request is checked against the
// exact form the client must send; deviations are collected in problems().
class FakeGoogleServer final {
public:
    using Request = FakeVendorServer::Request;

    struct File final {
        QString id;
        QString name;
        QMap<QString, QString> appProperties;
        QByteArray content;
        int revision = 1;
        qint64 modifiedSecond = 0; // the server's own clock, one tick per write
        bool trashed = false;
        bool listsModifiedTime = true; // false: listings leave modifiedTime out
    };

    // A pending sign-in the fake consent page granted: the code the redirect carries and
    // the challenge it was asked with.
    struct Grant final {
        QString code;
        QString codeChallenge;
        QString redirectURI;
    };

    // TLS from the test authority, or plain HTTP on the loopback address, which the
    // client accepts too (for benchmarks in release builds, which trust no test root).
    enum class Transport { tls, plainLoopback };

    explicit FakeGoogleServer(Transport transport = Transport::tls);
    ~FakeGoogleServer();

    // https://127.0.0.1:<port> (http:// without TLS)
    QUrl origin() const;
    QUrl tokenEndpoint() const;
    QUrl authorizationEndpoint() const;
    QUrl revocationEndpoint() const;
    static inline const QString clientID = QStringLiteral("test-client.apps.example");

    // An access token the Drive calls accept (as if issued by a sign-in).
    void acceptAccessToken(const QString& token);
    // Accepts one authorization code for the given challenge and redirect address; the
    // exchange answers with these tokens (no refresh token when it is empty).
    void grant(const Grant& grant, const QString& accessToken, const QString& refreshToken, qint64 expiresIn = 3600);
    // Refresh requests with this refresh token answer with a new access token.
    void acceptRefreshToken(const QString& refreshToken, const QString& nextAccessToken, qint64 expiresIn = 3600,
                            const QString& rotatedRefreshToken = {});
    void setAccountEmail(const QString& email, const QString& usageInDrive);
    // The address "about" names for one access token (another account's sign-in).
    void setAccountEmailFor(const QString& accessToken, const QString& email);
    // The tokens given back at the revocation endpoint, in order; a revoked refresh
    // token no longer refreshes.
    QStringList revokedTokens() const;

    // Answers the next Drive request (after serving `servedFirst` others) with this
    // status and body instead of serving it.
    void failNextDriveRequest(int status, const QByteArray& body, int servedFirst = 0);
    // Drive requests arriving from now on wait unanswered until released, which answers
    // them in the order they came (to keep a client busy for as long as a test needs).
    void holdDriveAnswers();
    void releaseDriveAnswers();

    // Every file ever created, trashed ones included, in creation order.
    QList<File> files() const;
    QList<File> liveFiles() const;
    // Adds a file directly (as another client would have), returning its id.
    QString addFile(const QString& name, const QMap<QString, QString>& appProperties, const QByteArray& content);
    // Listings leave out the file's modification time from now on.
    void hideModifiedTime(const QString& id);

    QList<Request> requests() const;
    void clearRequests();
    // What the server found wrong in the requests it received.
    QStringList problems() const;

private:
    class Server;
    std::unique_ptr<Server> server_;
    quint16 port_ = 0;
    Transport transport_ = Transport::tls;
};

} // namespace kelmar::testing
