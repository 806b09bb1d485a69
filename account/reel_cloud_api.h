#pragma once

#include "account/reel_cloud_error.h"
#include "account/reel_cloud_records.h"
#include "platform/expected.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kelmar {

// The account engine's view of the vendor's account service. Every call is one request,
// made and finished on the GUI thread.
class ReelCloudAPI {
public:
    virtual ~ReelCloudAPI() = default;

    virtual QCoro::Task<Expected<ReelCloudAuthReply, ReelCloudError>> signIn(QString email, QString password) = 0;
    virtual QCoro::Task<Expected<ReelCloudAuthReply, ReelCloudError>> exchange(QString code, QString verifier) = 0;
    // Ends a session on the service; the outcome is never reported.
    virtual QCoro::Task<void> revoke(QString token) = 0;
    virtual QCoro::Task<Expected<QList<ReelLoginDevice>, ReelCloudError>> devices(QString token, bool revokeOthers,
                                                                                  std::optional<QString> deviceID) = 0;
};

} // namespace kelmar
