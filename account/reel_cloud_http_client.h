#pragma once

#include "account/reel_cloud_api.h"

#include <QByteArray>
#include <QUrl>

#include <functional>
#include <optional>


namespace kelmar {

// An account request ends when nothing arrives for `requestMilliseconds`, or when its
// whole answer has not come after `resourceMilliseconds`; the user is told the service
// did not answer in time. The application always waits these defaults; only tests
// shorten them.
struct ReelCloudTimeOuts final {
    int requestMilliseconds = 20'000;
    int resourceMilliseconds = 25'000;
};

// The four account requests under "/api/fetcher/" on the vendor origin, each on its own
// connection (ReelCloudTransport) with exactly the client's header fields. TLS is always
// verified; cookies, caches and redirects are not used; an answer larger than
// maximumAnswerBytes is dropped as unreadable. The origin is asked for at every request,
// so a changed setting takes effect at once; without a usable origin every request
// fails with a "not configured" failure and nothing is sent.
class ReelCloudHTTPClient final : public ReelCloudAPI {
public:
    using OriginSource = std::function<std::optional<QUrl>()>;

    using TimeOuts = ReelCloudTimeOuts;

    explicit ReelCloudHTTPClient(OriginSource origin, TimeOuts timeOuts = {});
    // A client for one fixed origin.
    explicit ReelCloudHTTPClient(std::optional<QUrl> origin, TimeOuts timeOuts = {});

    TimeOuts timeOuts() const { return timeOuts_; }

    QCoro::Task<Expected<ReelCloudAuthReply, ReelCloudError>> signIn(QString email, QString password) override;
    QCoro::Task<Expected<ReelCloudAuthReply, ReelCloudError>> exchange(QString code, QString verifier) override;
    QCoro::Task<void> revoke(QString token) override;
    QCoro::Task<Expected<QList<ReelLoginDevice>, ReelCloudError>> devices(QString token, bool revokeOthers,
                                                                          std::optional<QString> deviceID) override;

    // The fixed client headers.
    static QByteArray userAgent();
    static QString deviceModel();   // the DMI product name, "Mac" when unknown
    static QString systemVersion(); // three numbers from os-release

    // No real account answer comes near this size.
    static constexpr qint64 maximumAnswerBytes = 1024 * 1024;

private:
    // A sign-in or code exchange: POSTs the body and reads the sign-in reply.
    QCoro::Task<Expected<ReelCloudAuthReply, ReelCloudError>> authRequest(QString path, QByteArray body);
    QCoro::Task<Expected<QByteArray, ReelCloudError>> request(QString path, std::optional<QByteArray> body,
                                                             std::optional<QString> token,
                                                             std::optional<QByteArray> method);

    OriginSource origin_;
    TimeOuts timeOuts_;
};

// How an answer's status and body turn into a result (the body) or a refusal; exposed
// for table tests. A missing status means the answer was not an HTTP answer.
Expected<QByteArray, ReelCloudError> readAccountAnswer(std::optional<int> status, const QByteArray& body,
                                                       bool carriedToken);

} // namespace kelmar
