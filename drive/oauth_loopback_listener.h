#pragma once

#include "drive/google_oauth.h"

#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace kelmar {

// The one-shot listener on 127.0.0.1 that receives the browser's redirect after the
// consent page. Each connection is read once (up to 16 KiB), answered with a small page
// and closed. Any local process can connect, so only a request for the redirect path
// that echoes this sign-in's state counts; every other request leaves the wait open.
class OAuthLoopbackListener final : public QObject {
    Q_OBJECT

public:
    explicit OAuthLoopbackListener(QObject* parent = nullptr);
    ~OAuthLoopbackListener() override;

    // Binds a free port on the IPv4 loopback address for a sign-in with this state; the
    // port, or 0 with the error.
    quint16 start(const QString& expectedState, QString* error);
    void stop();

    static constexpr qint64 maximumRequestBytes = 16384;

Q_SIGNALS:
    void callbackReceived(const kelmar::OAuthCallback& callback);

private:
    void accept();
    void answer(QTcpSocket* socket);

    QTcpServer* server_ = nullptr;
    QString expectedState_;
};

} // namespace kelmar
