/*
 * Builds the network session that remote service clients start from: a manager owned by the given
 * parent, with a cookie jar that takes and gives no cookies, no cache, manual redirects and the
 * given transfer time-out.
 */
#include "platform/web_session.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkRequest>

namespace kelmar {
namespace {

// A cookie jar that neither keeps nor hands out any cookie.
class WebSessionRefusingCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

} // namespace

QNetworkAccessManager* makeWebSession(QObject* parent, int transferTimeoutMilliseconds)
{
    auto* session = new QNetworkAccessManager(parent);
    // The jar is parented to the session, so it is destroyed with it.
    session->setCookieJar(new WebSessionRefusingCookieJar(session));
    session->setCache(nullptr);
    session->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    session->setTransferTimeout(transferTimeoutMilliseconds);
    return session;
}

} // namespace kelmar
