#include "support/secret_service_session.h"

#include "support/wait_until.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QStandardPaths>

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
    // The password is handed over before the keyring is awaited.
    keyring_->waitForBytesWritten(5000);
    keyring_->closeWriteChannel();

    const QString probe = QStringLiteral("kelmar-test-probe");
    QDBusConnection bus = QDBusConnection::connectToBus(bus_.address(), probe);
    running_ = waitUntil(
        [&bus] { return bus.isConnected() && bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")); },
        10'000);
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
