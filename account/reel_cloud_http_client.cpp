#include "account/reel_cloud_http_client.h"

#include "account/account_log.h"
#include "account/account_tls.h"
#include "account/strict_json.h"
#include "platform/device_identity.h"
#include "platform/message_format.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

#include <cmath>
#include <memory>

namespace kelmar {
namespace {

using json = nlohmann::json;

const QString unavailableText()
{
    return KELMAR_MESSAGE("The account service is unavailable. Please try again.");
}

// A cookie jar that neither keeps nor hands out any cookie.
class RefusingCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

QByteArray compact(const json& value)
{
    return QByteArray::fromStdString(value.dump());
}

} // namespace

Expected<QByteArray, ReelCloudError> readAccountAnswer(std::optional<int> status, const QByteArray& body,
                                                       bool carriedToken)
{
    if (!status)
        return unexpected(ReelCloudError::of(ReelCloudError::Kind::badServerResponse));
    if (*status == 428)
        return unexpected(ReelCloudError::of(ReelCloudError::Kind::mfaRequired));
    if (*status == 401 && carriedToken)
        return unexpected(ReelCloudError::of(ReelCloudError::Kind::unauthorized));
    if (*status >= 200 && *status <= 299)
        return body;

    const auto object = strictjson::parseObject(body);
    if (!object)
        return unexpected(ReelCloudError::failure(unavailableText()));
    if (*status == 429) {
        const auto retryAt = object->find("retryAt");
        if (retryAt != object->end() && retryAt->is_number()) {
            const double milliseconds = retryAt->get<double>();
            if (std::isfinite(milliseconds) && milliseconds > 0)
                return unexpected(ReelCloudError::lockout(
                    QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(milliseconds)), Qt::UTC)));
        }
    }
    const auto error = object->find("error");
    // An empty error text says nothing: the general text stands in for it.
    if (error != object->end() && error->is_string() && !error->get_ref<const std::string&>().empty())
        return unexpected(ReelCloudError::failure(strictjson::fromJsonString(*error)));
    return unexpected(ReelCloudError::failure(unavailableText()));
}

ReelCloudHTTPClient::ReelCloudHTTPClient(QNetworkAccessManager* session, std::optional<QUrl> origin)
    : session_(session), origin_(std::move(origin))
{
}

QNetworkAccessManager* ReelCloudHTTPClient::makeSession(QObject* parent)
{
    auto* session = new QNetworkAccessManager(parent);
    session->setCookieJar(new RefusingCookieJar(session));
    session->setCache(nullptr);
    session->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    session->setTransferTimeout(requestTimeoutMilliseconds);
    return session;
}

QByteArray ReelCloudHTTPClient::userAgent()
{
    return QByteArrayLiteral("KelmarReelFetcher/1.0.3 (macOS)");
}

QString ReelCloudHTTPClient::deviceModel()
{
    static const QString model = DeviceIdentity::productName(QStringLiteral("Mac"));
    return model;
}

QString ReelCloudHTTPClient::systemVersion()
{
    static const QString version = DeviceIdentity::systemVersion();
    return version;
}

QCoro::Task<Expected<QByteArray, ReelCloudError>> ReelCloudHTTPClient::request(QString path,
                                                                              std::optional<QByteArray> body,
                                                                              std::optional<QString> token,
                                                                              std::optional<QByteArray> method)
{
    if (!origin_ || !session_)
        co_return unexpected(ReelCloudError::failure(
            KELMAR_MESSAGE("The Kelmar account is not configured: its web address must be an https address.")));

    QUrl url = *origin_;
    url.setPath(path);
    QNetworkRequest request = accountRequest(url, requestTimeoutMilliseconds);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("User-Agent", userAgent());
    request.setRawHeader("X-Kelmar-Mac-Model", deviceModel().toUtf8());
    request.setRawHeader("X-Kelmar-MacOS", systemVersion().toUtf8());
    if (token)
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());

    const QByteArray verb = method.value_or(body ? QByteArrayLiteral("POST") : QByteArrayLiteral("GET"));
    QNetworkReply* reply = session_->sendCustomRequest(request, verb, body.value_or(QByteArray()));
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply, [](QNetworkReply* r) { r->deleteLater(); });
    QTimer::singleShot(resourceTimeoutMilliseconds, reply, &QNetworkReply::abort);
    co_await qCoro(reply).waitForFinished();

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray answer = reply->readAll();
    if (!statusAttribute.isValid()) {
        if (reply->error() != QNetworkReply::NoError) {
            qCInfo(lcAccount) << "Account request" << path << "failed:" << reply->error();
            co_return unexpected(ReelCloudError::of(ReelCloudError::Kind::transfer, reply->errorString()));
        }
        co_return unexpected(ReelCloudError::of(ReelCloudError::Kind::badServerResponse));
    }
    co_return readAccountAnswer(statusAttribute.toInt(), answer, token.has_value());
}

QCoro::Task<Expected<ReelCloudAuthReply, ReelCloudError>> ReelCloudHTTPClient::signIn(QString email, QString password)
{
    // WORKAROUND(g++ 12): the bodies here are built key by key in statements of their own;
    // a braced json{{…}} in the same expression as co_await is miscompiled.
    json object = json::object();
    object["email"] = strictjson::toJsonString(email);
    object["password"] = strictjson::toJsonString(password);
    object["client"] = "mac";
    co_return co_await authRequest(QStringLiteral("/api/fetcher/email-signin"), compact(object));
}

QCoro::Task<Expected<ReelCloudAuthReply, ReelCloudError>> ReelCloudHTTPClient::exchange(QString code, QString verifier)
{
    // WORKAROUND(g++ 12): built key by key, as in signIn().
    json object = json::object();
    object["code"] = strictjson::toJsonString(code);
    object["verifier"] = strictjson::toJsonString(verifier);
    co_return co_await authRequest(QStringLiteral("/api/fetcher/auth"), compact(object));
}

QCoro::Task<Expected<ReelCloudAuthReply, ReelCloudError>> ReelCloudHTTPClient::authRequest(QString path, QByteArray body)
{
    auto answer = co_await request(path, body, std::nullopt, std::nullopt);
    if (!answer)
        co_return unexpected(answer.error());
    auto reply = ReelCloudAuthReply::decode(*answer);
    if (!reply)
        co_return unexpected(ReelCloudError::of(ReelCloudError::Kind::decoding, reply.error()));
    co_return std::move(*reply);
}

QCoro::Task<void> ReelCloudHTTPClient::revoke(QString token)
{
    const QByteArray body = QByteArrayLiteral("{}");
    // The outcome is deliberately dropped: a sign-out never waits on the service.
    (void)co_await request(QStringLiteral("/api/fetcher/logout"), body, token, std::nullopt);
}

QCoro::Task<Expected<QList<ReelLoginDevice>, ReelCloudError>> ReelCloudHTTPClient::devices(QString token, bool,
                                                                                           std::optional<QString>)
{
    // Only the listing exists: nobody asks the service to end other sessions.
    auto answer = co_await request(QStringLiteral("/api/fetcher/activity"), std::nullopt, token, QByteArrayLiteral("GET"));
    if (!answer)
        co_return unexpected(answer.error());
    auto reply = ReelLoginActivityReply::decode(*answer);
    if (!reply)
        co_return unexpected(ReelCloudError::of(ReelCloudError::Kind::decoding, reply.error()));
    co_return std::move(reply->devices);
}

} // namespace kelmar
