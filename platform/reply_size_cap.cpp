#include "platform/reply_size_cap.h"

#include <QNetworkReply>

namespace kelmar {
namespace {

constexpr const char* passedCapProperty = "kelmarPassedSizeCap";

void stopOversizedReply(QNetworkReply* reply)
{
    if (reply->property(passedCapProperty).toBool())
        return;
    reply->setProperty(passedCapProperty, true);
    // Not from inside the reply's own signal: abort once it has returned.
    QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

} // namespace

void capReplySize(QNetworkReply* reply, qint64 maximumBytes)
{
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maximumBytes] {
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid() && announced.toLongLong() > maximumBytes)
            stopOversizedReply(reply);
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maximumBytes](qint64 received, qint64) {
        if (received > maximumBytes)
            stopOversizedReply(reply);
    });
}

bool replyPassedSizeCap(const QNetworkReply* reply)
{
    return reply->property(passedCapProperty).toBool();
}

} // namespace kelmar
