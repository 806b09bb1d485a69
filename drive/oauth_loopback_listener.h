#pragma once

#include "drive/google_oauth.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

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
// program's file descriptors (which the history needs) nor keep the browser out. Nor may
// they flood the log: requests that are not the redirect are logged once per burst, with
// their count.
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
    // Requests that are not the redirect: the first is logged at once, those that follow
    // within this time as one line with their count, and so on while they keep coming.
    static constexpr int ignoredRequestLogMilliseconds = 10'000;

    // Tests shorten the time above, and see whether a burst is still being counted.
    void setIgnoredRequestLogInterval(int milliseconds) { ignoredLogInterval_.setInterval(milliseconds); }
    bool isCountingIgnoredRequests() const { return ignoredLogInterval_.isActive(); }

Q_SIGNALS:
    void callbackReceived(const kelmar::OAuthCallback& callback);

private:
    void accept();
    void answer(QTcpSocket* socket);
    void noteIgnoredRequest();
    // Logs how many requests were ignored since the last line; false when none were.
    bool logIgnoredRequests();

    QTcpServer* server_ = nullptr;
    QString expectedState_;
    // Open connections, oldest first; closed ones drop out as they go.
    std::deque<QPointer<QTcpSocket>> connections_;
    // Runs only during a burst of ignored requests.
    QTimer ignoredLogInterval_;
    int ignoredSinceLogged_ = 0;
};

} // namespace kelmar
