#pragma once

#include "account/reel_cloud_answer_reader.h"
#include "account/reel_cloud_transport.h"

#include <QObject>
#include <QTimer>

class QSslSocket;

namespace kelmar {

// The state of one request of ReelCloudTransport: connects, sends the request once the
// connection (and TLS) is up, gathers the answer and reports the outcome once through
// finished(). Private to the transport.
class ReelCloudTransportExchange final : public QObject {
    Q_OBJECT

public:
    ReelCloudTransportExchange(ReelCloudTransportRequest request, int idleMilliseconds, int totalMilliseconds,
                               qint64 maximumBodyBytes);
    ~ReelCloudTransportExchange() override;

    void start();
    bool isFinished() const { return finished_; }
    const ReelCloudTransportOutcome& outcome() const { return outcome_; }

Q_SIGNALS:
    void finished();

private:
    void sendRequest();
    void readAnswer(bool closed);
    void fail(const QString& reason);
    void finish(ReelCloudTransportOutcome outcome);

    ReelCloudTransportRequest request_;
    ReelCloudAnswerReader reader_;
    qint64 peakHeldBytes_ = 0;
    QSslSocket* socket_ = nullptr;
    QTimer idle_;
    QTimer total_;
    ReelCloudTransportOutcome outcome_;
    bool finished_ = false;
};

} // namespace kelmar
