#pragma once

#include "support/fake_vendor_server.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace kelmar::testing {

// The identity REST service (version v1) of in-app registration, faked on 127.0.0.1 over
// TLS from the test authority. It keeps real accounts: "accounts:signUp" creates one (an
// address already taken is refused with EMAIL_EXISTS) and hands out an ID token,
// "accounts:update" sets the name and hands out a new token, "accounts:sendOobCode" records
// the verification e-mail for the account of its token. Every request is checked (POST,
// the path, exactly the one query item "key" with the expected API key, the JSON content
// type, the body's members); whatever is wrong is listed in problems() and refused with 400.
class FakeIdentityServer final {
public:
    using Request = FakeVendorServer::Request;

    struct VerificationEmail final {
        QString email;
        QString continueUrl;
    };

    explicit FakeIdentityServer(QString apiKey);
    ~FakeIdentityServer();

    // https://127.0.0.1:<port>
    QUrl origin() const;

    // An account that already exists.
    void addAccount(const QString& email);
    // Answers every later call of an endpoint ("accounts:signUp", …) with this answer
    // instead of serving it; the request is still checked and recorded.
    void answer(const QString& endpoint, int status, const QByteArray& body);
    // A refusal the way the service words it: {"error": {"code": 400, "message": code}}.
    static QByteArray refusal(const QString& code);
    // The continueUrl the verification requests must carry (checked when set).
    void expectContinueUrl(const QString& url);

    QList<Request> requests() const;
    // The endpoint names of the requests received, in order.
    QStringList endpoints() const;
    QStringList problems() const;
    QList<VerificationEmail> verificationEmails() const;
    // The display name an account was given; empty when none.
    QString displayName(const QString& email) const;

private:
    class Server;
    std::unique_ptr<Server> server_;
    quint16 port_ = 0;
};

} // namespace kelmar::testing
