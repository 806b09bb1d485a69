/*
 * Builds the release feed address from user defaults and fetches JSON documents from the release
 * host under one fixed request policy. fromDefaults turns the host and catalog path settings into
 * a ReleaseSource, and releaseRequest sets the shared cache, cookie, redirect, time-out and TLS
 * policy. fetchReleaseCatalog hands the catalog address and size limit to fetchReleaseDocument.
 * That function issues one GET, judges each redirect and the final address against the release
 * host, caps the body size and turns every failure into an English reason.
 */
#include "updates/release_source.h"

#include "platform/reply_size_cap.h"
#include "platform/settings_registry.h"
#include "platform/tls_configuration.h"
#include "platform/user_defaults.h"
#include "updates/app_release_catalog.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace kelmar {
namespace {

// Serves both as the request's transfer time-out and as an overall deadline through a single-shot
// abort, so a slow trickle that keeps the transfer alive still ends after 20 s.
constexpr int catalogTimeoutMilliseconds = 20'000;

} // namespace

std::optional<ReleaseSource> ReleaseSource::fromDefaults(const UserDefaults& defaults)
{
    const QString host = Settings::read(defaults, Settings::releaseHost).trimmed();
    // An empty or whitespace-only host means updates are not configured, so no address is ever
    // built.
    if (host.isEmpty())
        return std::nullopt;
    const QString path = Settings::read(defaults, Settings::catalogPath);
    // StrictMode makes malformed text invalid instead of repairing it. A host setting "h:8443"
    // yields a feed URL on port 8443 and a releaseHost of "h" alone.
    const QUrl feed(QStringLiteral("https://") + host + path, QUrl::StrictMode);
    // Refuses settings that would change the address's meaning: a path not starting with "/"
    // (which would extend the host), a query or fragment, or user info slipped in through the host
    // setting.
    if (!feed.isValid() || feed.host().isEmpty() || !feed.path().startsWith(QLatin1Char('/')) || feed.hasQuery()
        || feed.hasFragment() || !feed.userInfo().isEmpty())
        return std::nullopt;
    return ReleaseSource{feed.host(), feed};
}

QNetworkRequest releaseRequest(const QUrl& url, int transferTimeoutMilliseconds)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // UserVerifiedRedirectPolicy holds every redirect until redirectAllowed is emitted, which lets
    // fetchReleaseDocument judge each hop before it is followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(transferTimeoutMilliseconds);
    request.setSslConfiguration(trustedTlsConfiguration());
    return request;
}

QCoro::Task<Expected<QByteArray, QString>> fetchReleaseCatalog(QNetworkAccessManager* network, ReleaseSource source)
{
    co_return co_await fetchReleaseDocument(network, source.feedURL, source.releaseHost, ReleaseCatalogRules::maximumCatalogBytes);
}

QCoro::Task<Expected<QByteArray, QString>> fetchReleaseDocument(QNetworkAccessManager* network, QUrl url, QString releaseHost,
                                                                qint64 maximumBytes)
{
    QNetworkRequest request = releaseRequest(url, catalogTimeoutMilliseconds);
    request.setRawHeader("Accept", "application/json");

    QNetworkReply* reply = network->get(request);
    // The handlers below refer to this task's locals: they are cut off before the task ends.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply, [](QNetworkReply* r) {
        r->disconnect();
        r->deleteLater();
    });
    // The timer is bound to the reply, so it is dropped with the reply and never aborts anything
    // after the reply is gone.
    QTimer::singleShot(catalogTimeoutMilliseconds, reply, &QNetworkReply::abort);
    bool refusedRedirect = false;
    // Each redirect is judged before it is followed: only https on the release host.
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, &refusedRedirect, host = releaseHost](const QUrl& to) {
        if (ReleaseCatalogRules::isAllowedReleaseOrigin(to, host)) {
            Q_EMIT reply->redirectAllowed();
        } else {
            refusedRedirect = true;
            // Queued, so the abort runs after the redirected handler has returned rather than
            // inside it.
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        }
    });
    capReplySize(reply, maximumBytes);
    co_await qCoro(reply).waitForFinished();

    // Checked before the network error because the abort also leaves an error on the reply, which
    // would otherwise be reported only as a generic failure.
    if (refusedRedirect)
        co_return unexpected(QStringLiteral("a redirect left the release origin"));
    if (replyPassedSizeCap(reply))
        co_return unexpected(QStringLiteral("the document is larger than %1 bytes").arg(maximumBytes));
    if (reply->error() != QNetworkReply::NoError)
        co_return unexpected(QStringLiteral("the request failed: %1").arg(reply->errorString()));
    const QByteArray body = reply->readAll();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status attribute means the reply did not come over HTTP.
    if (!status.isValid())
        co_return unexpected(QStringLiteral("the answer is not an HTTP answer"));
    if (status.toInt() < 200 || status.toInt() > 299)
        co_return unexpected(QStringLiteral("the server answered with status %1").arg(status.toInt()));
    // reply->url() is the address after any followed redirects, so the origin rule also holds for
    // the address the body actually came from.
    if (!ReleaseCatalogRules::isAllowedReleaseOrigin(reply->url(), releaseHost))
        co_return unexpected(QStringLiteral("the answer came from outside the release origin"));
    co_return body;
}

} // namespace kelmar
