#include "platform/reply_size_cap.h"

#include <QNetworkReply>
#include <QTimer>

namespace kelmar {
namespace {

constexpr const char* passedCapProperty = "kelmarPassedSizeCap";
constexpr const char* bytesTakenProperty = "kelmarBytesTaken";

// How often a running reply is weighed besides its signals: a fast link delivers a megabyte
// or two in this time.
constexpr int weighingIntervalMilliseconds = 20;

qint64 bytesTaken(const QNetworkReply* reply)
{
    return reply->property(bytesTakenProperty).toLongLong();
}

} // namespace

void stopReplyPastSizeCap(QNetworkReply* reply)
{
    if (replyPassedSizeCap(reply))
        return;
    reply->setProperty(passedCapProperty, true);
    // Not from inside the reply's own signal: abort once it has returned.
    QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

void capReplySize(QNetworkReply* reply, qint64 maximumBytes)
{
    // The timer belongs to the reply. It runs from the answer's head, before which no body
    // comes, to the reply's end: a request waiting for its answer does not tick.
    auto* weighing = new QTimer(reply);
    weighing->setInterval(weighingIntervalMilliseconds);
    const auto weigh = [reply, maximumBytes] {
        if (!replyPassedSizeCap(reply) && bytesTaken(reply) + reply->bytesAvailable() > maximumBytes)
            stopReplyPastSizeCap(reply);
    };
    QObject::connect(weighing, &QTimer::timeout, reply, [reply, weighing, weigh] {
        if (reply->isFinished() || replyPassedSizeCap(reply))
            weighing->stop();
        else
            weigh();
    });
    // Weighed once more as it ends, so that its callers need not weigh what came last (the
    // abort that stopping queues then finds the reply finished, and does nothing).
    QObject::connect(reply, &QNetworkReply::finished, weighing, [weighing, weigh] {
        weighing->stop();
        weigh();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, weighing, maximumBytes] {
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid() && announced.toLongLong() > maximumBytes)
            stopReplyPastSizeCap(reply);
        else if (!reply->isFinished() && !weighing->isActive())
            weighing->start();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maximumBytes](qint64 received, qint64) {
        if (received > maximumBytes)
            stopReplyPastSizeCap(reply);
    });
}

void countBytesTakenFromReply(QNetworkReply* reply, qint64 bytes)
{
    if (bytes > 0)
        reply->setProperty(bytesTakenProperty, bytesTaken(reply) + bytes);
}

bool replyPassedSizeCap(const QNetworkReply* reply)
{
    return reply->property(passedCapProperty).toBool();
}

} // namespace kelmar
