#pragma once

#include "account/reel_cloud_http_client.h"

#include <QString>

namespace kelmar {

// The engine's way to the account service: hands every call to the REST client and
// keeps the friendly reason of the last failed e-mail sign-in for the views.
class ClipboardIdentityAPI final : public ReelCloudAPI {
public:
    explicit ClipboardIdentityAPI(ReelCloudHTTPClient client) : client_(std::move(client)) {}

    QCoro::Task<Expected<ReelCloudAuthReply, ReelCloudError>> signIn(QString email, QString password) override;
    QCoro::Task<Expected<ReelCloudAuthReply, ReelCloudError>> exchange(QString code, QString verifier) override;
    QCoro::Task<void> revoke(QString token) override;
    QCoro::Task<Expected<QList<ReelLoginDevice>, ReelCloudError>> devices(QString token, bool revokeOthers,
                                                                          std::optional<QString> deviceID) override;

    // Emptied when an e-mail sign-in starts; the reason when it failed.
    QString lastSignInError() const { return lastSignInError_; }

    // The user-facing reason of a failed e-mail sign-in. A lockout and a second-step
    // demand have reasons of their own, never "check your email and password".
    static QString friendlyMessage(const ReelCloudError& error);

private:
    ReelCloudHTTPClient client_;
    QString lastSignInError_;
};

} // namespace kelmar
