#include "drive/oauth_loopback_listener.h"

#include "translations/clipboard_l10n.h"
#include "translations/clipboard_language.h"
#include "platform/error_detail.h"
#include "platform/log_categories.h"
#include "platform/message_format.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace kelmar {

OAuthLoopbackListener::OAuthLoopbackListener(QObject* parent) : QObject(parent)
{
    ignoredLogInterval_.setSingleShot(true);
    ignoredLogInterval_.setInterval(ignoredRequestLogMilliseconds);
    connect(&ignoredLogInterval_, &QTimer::timeout, this, [this] {
        // Still coming: one more interval; once one passes without any, no timer is left.
        if (logIgnoredRequests())
            ignoredLogInterval_.start();
    });
}

OAuthLoopbackListener::~OAuthLoopbackListener()
{
    (void)logIgnoredRequests();
}

quint16 OAuthLoopbackListener::start(const QString& expectedState, QString* error)
{
    stop();
    expectedState_ = expectedState;
    server_ = new QTcpServer(this);
    connect(server_, &QTcpServer::newConnection, this, &OAuthLoopbackListener::accept);
    if (!server_->listen(QHostAddress(QHostAddress::LocalHost), 0)) {
        if (error)
            *error = ErrorDetail::socket(server_->serverError(), server_->errorString(), lcDrive());
        stop();
        return 0;
    }
    return server_->serverPort();
}

void OAuthLoopbackListener::stop()
{
    (void)logIgnoredRequests();
    ignoredLogInterval_.stop();
    expectedState_.clear();
    // Connections still open finish on their own (the redirect's page is on its way),
    // each within its idle time-out.
    connections_.clear();
    if (!server_)
        return;
    server_->close();
    server_->deleteLater();
    server_ = nullptr;
}

void OAuthLoopbackListener::accept()
{
    if (!server_)
        return;
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        socket->setParent(this);
        std::erase_if(connections_, [](const QPointer<QTcpSocket>& open) {
            return !open || open->state() == QAbstractSocket::UnconnectedState;
        });
        // At the cap the oldest connection makes room: the browser's redirect, sent as soon
        // as it connects, is always among the newest.
        if (static_cast<int>(connections_.size()) >= maximumConnections) {
            QPointer<QTcpSocket> oldest = connections_.front();
            connections_.pop_front();
            if (oldest) {
                oldest->abort();
                oldest->deleteLater();
            }
        }
        connections_.push_back(socket);
        // A peer that never sends is dropped rather than kept open.
        QTimer::singleShot(idleTimeoutMilliseconds, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); }, Qt::SingleShotConnection);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void OAuthLoopbackListener::answer(QTcpSocket* socket)
{
    // Whatever the first read brings is the whole request.
    const QByteArray request = socket->read(maximumRequestBytes);
    auto callback = GoogleOAuth::parseCallbackRequest(request);
    // A wrong state is not this sign-in's redirect: it must neither end the wait nor
    // reach the token exchange.
    if (callback && (expectedState_.isEmpty() || callback->state != expectedState_))
        callback.reset();
    const QString message = callback
        ? KELMAR_MESSAGE("Google sign-in is complete. You can return to Kelmar Clipboard History.")
        : KELMAR_MESSAGE("Invalid callback. Return to the app.");
    const QString language = ClipboardLanguage::storedCode();
    socket->write(GoogleOAuth::responsePage(ClipboardL10n::message(message), language,
                                            ClipboardLanguage::layoutDirection(language)));
    socket->disconnectFromHost();
    if (!callback) {
        noteIgnoredRequest();
        return;
    }
    Q_EMIT callbackReceived(*callback);
}

void OAuthLoopbackListener::noteIgnoredRequest()
{
    if (ignoredLogInterval_.isActive()) {
        ++ignoredSinceLogged_;
        return;
    }
    qCInfo(lcDrive) << "The sign-in listener ignored a request that was not this sign-in's redirect";
    ignoredLogInterval_.start();
}

bool OAuthLoopbackListener::logIgnoredRequests()
{
    if (ignoredSinceLogged_ == 0)
        return false;
    qCInfo(lcDrive).nospace() << "The sign-in listener ignored " << ignoredSinceLogged_
                              << (ignoredSinceLogged_ == 1 ? " more request that was" : " more requests that were")
                              << " not this sign-in's redirect";
    ignoredSinceLogged_ = 0;
    return true;
}

} // namespace kelmar

#include "moc_oauth_loopback_listener.cpp"
