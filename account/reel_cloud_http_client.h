#pragma once

#include "account/reel_cloud_api.h"

#include <QByteArray>
#include <QPointer>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;
class QObject;

namespace kelmar {

// The four account requests under "/api/fetcher/" on the vendor origin, over one
// network session. TLS is always verified; cookies, caches and redirects are not used.
// A client without a usable origin answers every request with a "not configured"
// failure and sends nothing.
class ReelCloudHTTPClient final : public ReelCloudAPI {
public:
    ReelCloudHTTPClient(QNetworkAccessManager* session, std::optional<QUrl> origin);

    // A session for account requests: no cookie storage, no cache, no redirects.
    static QNetworkAccessManager* makeSession(QObject* parent);

    QCoro::Task<Expected<ReelCloudAuthReply, ReelCloudError>> signIn(QString email, QString password) override;
    QCoro::Task<Expected<ReelCloudAuthReply, ReelCloudError>> exchange(QString code, QString verifier) override;
    QCoro::Task<void> revoke(QString token) override;
    QCoro::Task<Expected<QList<ReelLoginDevice>, ReelCloudError>> devices(QString token, bool revokeOthers,
                                                                          std::optional<QString> deviceID) override;

    // The fixed client headers.
    static QByteArray userAgent();
    static QString deviceModel();   // the DMI product name, "Mac" when unknown
    static QString systemVersion(); // three numbers from os-release

    // Request and resource time-outs.
    static constexpr int requestTimeoutMilliseconds = 20'000;
    static constexpr int resourceTimeoutMilliseconds = 25'000;

private:
    // A sign-in or code exchange: POSTs the body and reads the sign-in reply.
    QCoro::Task<Expected<ReelCloudAuthReply, ReelCloudError>> authRequest(QString path, QByteArray body);
    QCoro::Task<Expected<QByteArray, ReelCloudError>> request(QString path, std::optional<QByteArray> body,
                                                             std::optional<QString> token,
                                                             std::optional<QByteArray> method);

    QPointer<QNetworkAccessManager> session_;
    std::optional<QUrl> origin_;
};

// How an answer's status and body turn into a result (the body) or a refusal; exposed
// for table tests. A missing status means the answer was not an HTTP answer.
Expected<QByteArray, ReelCloudError> readAccountAnswer(std::optional<int> status, const QByteArray& body,
                                                       bool carriedToken);

} // namespace kelmar
