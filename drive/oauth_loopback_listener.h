#pragma once

#include "drive/google_oauth.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>

class QTcpServer;
class QTcpSocket;

namespace kelmar {

// The one-shot listener on 127.0.0.1 that receives the browser's redirect after the
// consent page. Each connection is read once (up to 16 KiB), answered with a small page
// and closed. Any local process can connect, so only a request for the redirect path
// that echoes this sign-in's state counts; every other request leaves the wait open.
// Another local user can also open connections and send nothing: a few are kept at
// once, and each new one beyond them closes the oldest, so they can neither use up the
// program's file descriptors (which the history needs) nor keep the browser out.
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
    // Connections kept open at once.
    static constexpr int maximumConnections = 8;
    // How long a connection may stay open without sending its request.
    static constexpr int idleTimeoutMilliseconds = 10'000;

Q_SIGNALS:
    void callbackReceived(const kelmar::OAuthCallback& callback);

private:
    void accept();
    void answer(QTcpSocket* socket);

    QTcpServer* server_ = nullptr;
    QString expectedState_;
    // Open connections, oldest first; closed ones drop out as they go.
    std::deque<QPointer<QTcpSocket>> connections_;
};

} // namespace kelmar
