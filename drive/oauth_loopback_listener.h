#pragma once

#include "drive/google_oauth.h"

#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace kelmar {

// The one-shot listener on 127.0.0.1 that receives the browser's redirect after the
// consent page. Each connection is read once (up to 16 KiB), answered with a small page
// and closed; requests that carry no callback leave the wait open.
class OAuthLoopbackListener final : public QObject {
    Q_OBJECT

public:
    explicit OAuthLoopbackListener(QObject* parent = nullptr);
    ~OAuthLoopbackListener() override;

    // Binds a free port on the IPv4 loopback address; the port, or 0 with the error.
    quint16 start(QString* error);
    void stop();

    static constexpr qint64 maximumRequestBytes = 16384;

Q_SIGNALS:
    void callbackReceived(const kelmar::OAuthCallback& callback);

private:
    void accept();
    void answer(QTcpSocket* socket);

    QTcpServer* server_ = nullptr;
};

} // namespace kelmar
