#include "support/secret_service_session.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>

namespace kelmar::testing {

SecretServiceSession::SecretServiceSession()
{
    if (!bus_.isRunning()) {
        failure_ = bus_.failure();
        return;
    }
    if (QStandardPaths::findExecutable("gnome-keyring-daemon").isEmpty()) {
        failure_ = QStringLiteral("gnome-keyring-daemon is not installed");
        return;
    }
    // The keyring finds the bus in the environment it inherits, and reads its unlock
    // password from standard input; an empty one creates no keyring.
    keyring_ = std::make_unique<QProcess>();
    keyring_->setProgram(QStringLiteral("gnome-keyring-daemon"));
    keyring_->setArguments({"--foreground", "--unlock", "--components=secrets"});
    keyring_->start();
    if (!keyring_->waitForStarted(5000)) {
        failure_ = QStringLiteral("the keyring did not start");
        return;
    }
    keyring_->write("kelmar-test");
    // Written now: nothing runs the event loop while the keyring is awaited below.
    keyring_->waitForBytesWritten(5000);
    keyring_->closeWriteChannel();

    const QString probe = QStringLiteral("kelmar-test-probe");
    QDBusConnection bus = QDBusConnection::connectToBus(bus_.address(), probe);
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (bus.isConnected() && bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"))) {
            running_ = true;
            break;
        }
        QThread::msleep(50);
    }
    QDBusConnection::disconnectFromBus(probe);
    if (!running_)
        failure_ = QStringLiteral("the keyring did not register the Secret Service");
}

SecretServiceSession::~SecretServiceSession()
{
    if (keyring_) {
        keyring_->terminate();
        if (!keyring_->waitForFinished(3000))
            keyring_->kill();
        keyring_->waitForFinished(3000);
    }
}

} // namespace kelmar::testing
