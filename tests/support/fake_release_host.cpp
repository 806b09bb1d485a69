#include "support/fake_release_host.h"

#include "support/test_tls_authority.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>

namespace kelmar::testing {

class FakeReleaseHost::Server final : public QAbstractHttpServer {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray location;
    };
    QMap<QString, Answer> answers;
    QStringList paths;
    QByteArray accept;

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        const QString path = request.url().path();
        paths.append(path);
        // A request without an Accept header leaves the value of an earlier request in place; with
        // several, the last one wins.
        for (const auto& [name, value] : request.headers())
            if (name.compare("Accept", Qt::CaseInsensitive) == 0)
                accept = value;
        const Answer answer = answers.value(path, Answer{404, {}, {}});
        QHttpServerResponder responder = makeResponder(request, socket);
        const auto status = static_cast<QHttpServerResponder::StatusCode>(answer.status);
        // A non-empty location marks a redirect entry, answered with the entry's status (302 from
        // redirect()) and a Location header.
        if (!answer.location.isEmpty())
            responder.write(answer.body, {{"Location", answer.location}, {"Content-Type", "text/plain"}}, status);
        else
            responder.write(answer.body, {{"Content-Type", "application/octet-stream"}}, status);
        // Returning true marks every request as handled, so the empty missingHandler is never
        // relied on.
        return true;
    }

    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}
};

FakeReleaseHost::FakeReleaseHost() : server_(std::make_unique<Server>())
{
    const TestTlsAuthority& authority = TestTlsAuthority::shared();
    authority.installTrustedRoot();
    server_->sslSetup(authority.serverCertificate, authority.serverKey);
    // Port 0 lets the system choose a free port, and listen() returns the one chosen.
    port_ = server_->listen(QHostAddress::LocalHost, 0);
}

FakeReleaseHost::~FakeReleaseHost() = default;

QString FakeReleaseHost::hostSetting() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port_);
}

QUrl FakeReleaseHost::url(const QString& path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(port_).arg(path));
}

void FakeReleaseHost::serve(const QString& path, const QByteArray& body, int status)
{
    // A later call for the same path replaces the earlier answer.
    server_->answers.insert(path, Server::Answer{status, body, {}});
}

void FakeReleaseHost::redirect(const QString& path, const QUrl& to)
{
    server_->answers.insert(path, Server::Answer{302, {}, to.toEncoded()});
}

QStringList FakeReleaseHost::requestedPaths() const
{
    return server_->paths;
}

QByteArray FakeReleaseHost::lastAcceptHeader() const
{
    return server_->accept;
}

} // namespace kelmar::testing
