/*
 * Talks to the vendor's account service over HTTP. Each public call builds a JSON body, or none,
 * and goes through request(). request() reads the origin anew, adds the fixed headers and an
 * optional bearer token, sends through ReelCloudTransport with the configured time-outs and the
 * answer cap, and maps transport outcomes to ReelCloudError kinds. readAccountAnswer() then turns
 * status and body into either the body of a 2xx answer or an error, and the caller decodes that
 * body into its record, reporting a decoder failure as Kind::decoding with the decoder's text.
 */
#include "account/reel_cloud_http_client.h"

#include "platform/log_categories.h"
#include "account/reel_cloud_transport.h"
#include "account/strict_json.h"
#include "platform/device_identity.h"
#include "platform/message_format.h"
#include "platform/remote_message_line.h"

#include <cmath>
#include <memory>

namespace kelmar {
namespace {

using json = nlohmann::json;

const QString unavailableText()
{
    return KELMAR_MESSAGE("The account service is unavailable. Please try again.");
}

} // namespace

Expected<QByteArray, ReelCloudError> readAccountAnswer(std::optional<int> status, const QByteArray& body,
                                                       bool carriedToken)
{
    // An answer without a status is reported as badServerResponse.
    if (!status)
        return unexpected(ReelCloudError::of(ReelCloudError::Kind::badServerResponse));
    // 428 means mfaRequired whether or not a token was sent.
    if (*status == 428)
        return unexpected(ReelCloudError::of(ReelCloudError::Kind::mfaRequired));
    // A 401 counts as an ended session only when a token was sent. A 401 to signIn or exchange
    // falls through and shows the service's own error text.
    if (*status == 401 && carriedToken)
        return unexpected(ReelCloudError::of(ReelCloudError::Kind::unauthorized));
    // Any 2xx returns the body unread, even when it is empty; the caller decodes it.
    if (*status >= 200 && *status <= 299)
        return body;

    const auto object = strictjson::parseObject(body);
    // Every other status needs a body that parses as a JSON object; otherwise the general
    // unavailable text is given.
    if (!object)
        return unexpected(ReelCloudError::failure(unavailableText()));
    // A 429 becomes a lockout only when retryAt is a finite number above zero, taken as
    // milliseconds since the epoch in UTC and rounded to the nearest, so 1500.6 becomes 1501.
    // Otherwise a 429 is read like any other error status.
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
    // An empty error text says nothing: the general text stands in for it. It is shown and
    // logged as one line of bounded length, whatever the service wrote.
    if (error != object->end() && error->is_string()) {
        const QString message = remoteMessageLine(strictjson::fromJsonString(*error));
        if (!message.isEmpty())
            return unexpected(ReelCloudError::failure(message));
    }
    // No usable error text, or a status that fits no case above, ends in the general unavailable
    // text.
    return unexpected(ReelCloudError::failure(unavailableText()));
}

ReelCloudHTTPClient::ReelCloudHTTPClient(OriginSource origin, TimeOuts timeOuts)
    : origin_(std::move(origin)), timeOuts_(timeOuts)
{
}

ReelCloudHTTPClient::ReelCloudHTTPClient(std::optional<QUrl> origin, TimeOuts timeOuts)
    : origin_([fixed = std::move(origin)] { return fixed; }), timeOuts_(timeOuts)
{
}

QByteArray ReelCloudHTTPClient::userAgent()
{
    return QByteArrayLiteral("KelmarReelFetcher/1.0.3 (macOS)");
}

QString ReelCloudHTTPClient::deviceModel()
{
    // Computed on the first call and reused for the rest of the process; later changes are not
    // seen. The same holds for systemVersion().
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
    // The setting as it stands now: the sign-in page and the exchange use the same host.
    const std::optional<QUrl> origin = origin_ ? origin_() : std::nullopt;
    // An empty origin source, or a source that gives no origin, fails before anything is sent.
    if (!origin)
        co_return unexpected(ReelCloudError::failure(
            KELMAR_MESSAGE("The Kelmar account is not configured: its web address must be an https address.")));

    ReelCloudTransportRequest request;
    request.url = *origin;
    // setPath replaces the origin's path, while any query the origin carried stays.
    request.url.setPath(path);
    // An explicit method wins; otherwise a body means POST and no body means GET. revoke() posts
    // "{}", and devices() asks for GET explicitly.
    request.method = method.value_or(body ? QByteArrayLiteral("POST") : QByteArrayLiteral("GET"));
    // WORKAROUND(g++ 12): no braced lists in a coroutine body; the fields are added one by one.
    request.headers.append(qMakePair(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")));
    request.headers.append(qMakePair(QByteArrayLiteral("User-Agent"), userAgent()));
    request.headers.append(qMakePair(QByteArrayLiteral("X-Kelmar-Mac-Model"), deviceModel().toUtf8()));
    request.headers.append(qMakePair(QByteArrayLiteral("X-Kelmar-MacOS"), systemVersion().toUtf8()));
    // Authorization is sent only with a token, and the presence of a token also decides below how
    // a 401 is read.
    if (token)
        request.headers.append(qMakePair(QByteArrayLiteral("Authorization"), "Bearer " + token->toUtf8()));
    request.body = std::move(body);

    // The transport gets both time-outs and maximumAnswerBytes; an answer over that cap comes back
    // as tooLarge and is reported as decoding.
    const ReelCloudTransportOutcome outcome = co_await ReelCloudTransport::send(
        std::move(request), timeOuts_.requestMilliseconds, timeOuts_.resourceMilliseconds, maximumAnswerBytes);
    switch (outcome.kind) {
    case ReelCloudTransportOutcome::Kind::transferFailed:
        // Only the path and the transport's reason are logged; the body and the token are not.
        qCInfo(lcAccount) << "Account request" << path << "failed:" << outcome.reason;
        co_return unexpected(ReelCloudError::of(ReelCloudError::Kind::transfer, outcome.reason));
    case ReelCloudTransportOutcome::Kind::timedOut:
        qCInfo(lcAccount) << "Account request" << path << "had no answer in time";
        co_return unexpected(ReelCloudError::of(ReelCloudError::Kind::timedOut));
    case ReelCloudTransportOutcome::Kind::notHttp:
        co_return unexpected(ReelCloudError::of(ReelCloudError::Kind::badServerResponse));
    case ReelCloudTransportOutcome::Kind::tooLarge:
        co_return unexpected(ReelCloudError::of(ReelCloudError::Kind::decoding, QStringLiteral("answer too large")));
    case ReelCloudTransportOutcome::Kind::answered:
        break;
    }
    // Only an answered outcome gets here, and its status and body go to readAccountAnswer.
    co_return readAccountAnswer(outcome.status, outcome.body, token.has_value());
}

QCoro::Task<Expected<ReelCloudAuthReply, ReelCloudError>> ReelCloudHTTPClient::signIn(QString email, QString password)
{
    // WORKAROUND(g++ 12): the bodies here are built key by key in statements of their own;
    // a braced json{{…}} in the same expression as co_await is miscompiled.
    json object = json::object();
    object["email"] = strictjson::toJsonString(email);
    object["password"] = strictjson::toJsonString(password);
    // The client field is the fixed string "mac", next to the caller's e-mail and password.
    object["client"] = "mac";
    co_return co_await authRequest(QStringLiteral("/api/fetcher/email-signin"), strictjson::compact(object));
}

QCoro::Task<Expected<ReelCloudAuthReply, ReelCloudError>> ReelCloudHTTPClient::exchange(QString code, QString verifier)
{
    // WORKAROUND(g++ 12): built key by key, as in signIn().
    json object = json::object();
    object["code"] = strictjson::toJsonString(code);
    object["verifier"] = strictjson::toJsonString(verifier);
    co_return co_await authRequest(QStringLiteral("/api/fetcher/auth"), strictjson::compact(object));
}

QCoro::Task<Expected<ReelCloudAuthReply, ReelCloudError>> ReelCloudHTTPClient::authRequest(QString path, QByteArray body)
{
    // No token is sent, so a 401 here is read from the service's error text, not as unauthorized.
    auto answer = co_await request(path, body, std::nullopt, std::nullopt);
    if (!answer)
        co_return unexpected(answer.error());
    auto reply = ReelCloudAuthReply::decode(*answer);
    // The decoder's error text becomes the message of the decoding error.
    if (!reply)
        co_return unexpected(ReelCloudError::of(ReelCloudError::Kind::decoding, reply.error()));
    co_return std::move(*reply);
}

QCoro::Task<void> ReelCloudHTTPClient::revoke(QString token)
{
    // Giving a body makes request() use POST.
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
    // Only the device list of the decoded reply is returned.
    co_return std::move(reply->devices);
}

} // namespace kelmar
