/*
 * Fakes an identity service's account endpoints on the loopback address over TLS from the shared
 * test authority, keeping accounts, tokens and sent verification mails in memory. Each request
 * goes to Server::handleRequest, which records it, checks its exact form (a POST under /v1/, a
 * query of only the API key, a JSON object body) and then returns either a canned answer set with
 * answer() or the result of signUp, update or sendOobCode. Form deviations are collected in
 * problems() and answered 400. Every sign-up and update issues a fresh token from one counter, and
 * earlier tokens keep working.
 */
#include "support/fake_identity_server.h"

#include "support/test_tls_authority.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QUrlQuery>

namespace kelmar::testing {

class FakeIdentityServer::Server final : public QAbstractHttpServer {
public:
    struct Account final {
        QString email;
        QString displayName;
    };

    QString apiKey;
    QString continueUrl;
    QList<Request> received;
    QStringList problems;
    QMap<QString, FakeVendorServer::Answer> answers;
    // Several tokens can name one e-mail, because update adds a renewed token without removing the
    // one it was called with.
    QMap<QString, QString> accountsByToken; // token → e-mail
    QMap<QString, Account> accounts;        // e-mail → account
    QList<VerificationEmail> emails;
    // Counts tokens issued; the first is "id-token-1".
    int tokens = 0;

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        // Recorded before it is checked, so requests() also holds the requests that were refused
        // as malformed.
        const Request seen = Request::from(request);
        received.append(seen);
        QHttpServerResponder responder = makeResponder(request, socket);
        const auto [status, body] = serve(seen);
        responder.write(body, "application/json", static_cast<QHttpServerResponder::StatusCode>(status));
        return true;
    }

    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

private:
    // Answers 400 with the TEST_REQUEST_PROBLEM code, so a test sees both the client's failure and
    // the reason in problems().
    std::pair<int, QByteArray> wrong(const QString& problem)
    {
        problems.append(problem);
        return {400, refusal(QStringLiteral("TEST_REQUEST_PROBLEM"))};
    }

    QString newToken() { return QStringLiteral("id-token-%1").arg(++tokens); }

    static QByteArray reply(const QJsonObject& object)
    {
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    }

    std::pair<int, QByteArray> serve(const Request& request)
    {
        // Drops the "/v1/" prefix: "/v1/accounts:signUp" gives "accounts:signUp". It is cut before
        // the prefix is checked, so the first refusal reports the full path instead.
        const QString endpoint = request.path.mid(4);
        if (request.method != "POST" || !request.path.startsWith(QLatin1String("/v1/")))
            return wrong(QStringLiteral("%1 %2: not a POST under /v1/").arg(QString::fromLatin1(request.method), request.path));
        const QUrlQuery query(request.query);
        // Exactly one query item: "key=K&x=1" is refused even when K is the API key.
        if (query.queryItems().size() != 1 || query.queryItemValue(QStringLiteral("key")) != apiKey)
            return wrong(endpoint + QStringLiteral(": the query is not exactly key=<API key>"));
        if (request.header("Content-Type") != "application/json")
            return wrong(endpoint + QStringLiteral(": Content-Type is not application/json"));
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(request.body, &parseError);
        if (!document.isObject())
            return wrong(endpoint + QStringLiteral(": the body is not a JSON object"));
        const QJsonObject body = document.object();
        // A canned answer is given only after the form checks pass, so malformed requests are
        // still reported. It replaces the built-in handling entirely, leaving accounts and tokens
        // untouched.
        if (answers.contains(endpoint)) {
            const FakeVendorServer::Answer& answer = answers[endpoint];
            return {answer.status, answer.body};
        }
        if (endpoint == QLatin1String("accounts:signUp"))
            return signUp(body);
        if (endpoint == QLatin1String("accounts:update"))
            return update(body);
        if (endpoint == QLatin1String("accounts:sendOobCode"))
            return sendOobCode(body);
        return wrong(endpoint + QStringLiteral(": unknown endpoint"));
    }

    std::pair<int, QByteArray> signUp(const QJsonObject& body)
    {
        // The size check refuses any field beyond the three named ones.
        if (!body.value(QStringLiteral("email")).isString() || !body.value(QStringLiteral("password")).isString() ||
            body.value(QStringLiteral("returnSecureToken")) != QJsonValue(true) || body.size() != 3)
            return wrong(QStringLiteral("accounts:signUp: the body is not email, password and returnSecureToken true"));
        const QString email = body.value(QStringLiteral("email")).toString();
        // Accounts added with addAccount count too, so signing up with their address answers
        // EMAIL_EXISTS.
        if (accounts.contains(email))
            return {400, refusal(QStringLiteral("EMAIL_EXISTS"))};
        accounts.insert(email, Account{email, {}});
        const QString token = newToken();
        accountsByToken.insert(token, email);
        QJsonObject answer;
        answer.insert(QStringLiteral("idToken"), token);
        answer.insert(QStringLiteral("email"), email);
        // Numbered by the account count: after one addAccount and then one sign-up, the localId is
        // "local-2".
        answer.insert(QStringLiteral("localId"), QStringLiteral("local-%1").arg(accounts.size()));
        return {200, reply(answer)};
    }

    std::pair<int, QByteArray> update(const QJsonObject& body)
    {
        const QString token = body.value(QStringLiteral("idToken")).toString();
        // The shape check does not look at idToken. If the third field has another name, the token
        // reads as empty and the lookup below answers INVALID_ID_TOKEN.
        if (!body.value(QStringLiteral("displayName")).isString() ||
            body.value(QStringLiteral("returnSecureToken")) != QJsonValue(true) || body.size() != 3)
            return wrong(QStringLiteral("accounts:update: the body is not idToken, displayName and returnSecureToken true"));
        if (!accountsByToken.contains(token))
            return {400, refusal(QStringLiteral("INVALID_ID_TOKEN"))};
        const QString email = accountsByToken.value(token);
        accounts[email].displayName = body.value(QStringLiteral("displayName")).toString();
        const QString renewed = newToken();
        // The old token is not removed, so both the old and the renewed token keep working.
        accountsByToken.insert(renewed, email);
        QJsonObject answer;
        answer.insert(QStringLiteral("idToken"), renewed);
        answer.insert(QStringLiteral("displayName"), accounts[email].displayName);
        return {200, reply(answer)};
    }

    std::pair<int, QByteArray> sendOobCode(const QJsonObject& body)
    {
        const QString token = body.value(QStringLiteral("idToken")).toString();
        if (body.value(QStringLiteral("requestType")) != QJsonValue(QStringLiteral("VERIFY_EMAIL")) ||
            !body.value(QStringLiteral("continueUrl")).isString() || body.size() != 3)
            return wrong(QStringLiteral("accounts:sendOobCode: the body is not requestType VERIFY_EMAIL, idToken and continueUrl"));
        const QString target = body.value(QStringLiteral("continueUrl")).toString();
        // An empty expected address accepts any continueUrl.
        if (!continueUrl.isEmpty() && target != continueUrl)
            return wrong(QStringLiteral("accounts:sendOobCode: continueUrl is %1").arg(target));
        if (!accountsByToken.contains(token))
            return {400, refusal(QStringLiteral("INVALID_ID_TOKEN"))};
        const QString email = accountsByToken.value(token);
        // Recorded instead of sent; verificationEmails() returns these in the order they were
        // requested.
        emails.append(VerificationEmail{email, target});
        QJsonObject answer;
        answer.insert(QStringLiteral("email"), email);
        return {200, reply(answer)};
    }
};

FakeIdentityServer::FakeIdentityServer(QString apiKey) : server_(std::make_unique<Server>())
{
    server_->apiKey = std::move(apiKey);
    const TestTlsAuthority& authority = TestTlsAuthority::shared();
    authority.installTrustedRoot();
    server_->sslSetup(authority.serverCertificate, authority.serverKey);
    // Port 0 lets the system choose a free port, which origin() then names. The root installed
    // above lets the client trust the server certificate.
    port_ = server_->listen(QHostAddress::LocalHost, 0);
}

FakeIdentityServer::~FakeIdentityServer() = default;

QUrl FakeIdentityServer::origin() const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(port_));
}

void FakeIdentityServer::addAccount(const QString& email)
{
    // Replaces any account with the same address, clearing its display name. No token is issued,
    // so such an account cannot be updated until a token exists for it.
    server_->accounts.insert(email, Server::Account{email, {}});
}

void FakeIdentityServer::answer(const QString& endpoint, int status, const QByteArray& body)
{
    // The endpoint is named without "/v1/", as in "accounts:update". A later call for the same
    // endpoint replaces the answer, and nothing here removes it.
    server_->answers.insert(endpoint, FakeVendorServer::Answer{status, body});
}

// The body always carries code 400, whatever HTTP status the caller sends it with.
QByteArray FakeIdentityServer::refusal(const QString& code)
{
    QJsonObject error;
    error.insert(QStringLiteral("code"), 400);
    error.insert(QStringLiteral("message"), code);
    QJsonObject reply;
    reply.insert(QStringLiteral("error"), error);
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

void FakeIdentityServer::expectContinueUrl(const QString& url)
{
    server_->continueUrl = url;
}

QList<FakeIdentityServer::Request> FakeIdentityServer::requests() const
{
    return server_->received;
}

QStringList FakeIdentityServer::endpoints() const
{
    QStringList names;
    for (const Request& request : server_->received)
        names.append(request.path.mid(4));
    return names;
}

QStringList FakeIdentityServer::problems() const
{
    return server_->problems;
}

QList<FakeIdentityServer::VerificationEmail> FakeIdentityServer::verificationEmails() const
{
    return server_->emails;
}

QString FakeIdentityServer::displayName(const QString& email) const
{
    // An unknown address yields a default Account, so its name is empty.
    return server_->accounts.value(email).displayName;
}

} // namespace kelmar::testing
