#include "support/secret_service_session.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>

namespace kelmar::testing {

SecretServiceSession::SecretServiceSession()
{
    if (QStandardPaths::findExecutable("dbus-run-session").isEmpty()
        || QStandardPaths::findExecutable("gnome-keyring-daemon").isEmpty()) {
        failure_ = QStringLiteral("dbus-run-session or gnome-keyring-daemon is not installed");
        return;
    }
    previousAddress_ = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    process_ = std::make_unique<QProcess>();
    process_->setProgram(QStringLiteral("dbus-run-session"));
    // The keyring reads its unlock password from standard input; an empty one creates no keyring.
    process_->setArguments({"--", "sh", "-c",
                            "echo \"$DBUS_SESSION_BUS_ADDRESS\"; "
                            "printf 'kelmar-test' | exec gnome-keyring-daemon --foreground --unlock --components=secrets"});
    process_->start();
    if (!process_->waitForStarted(5000) || !process_->waitForReadyRead(5000)) {
        failure_ = QStringLiteral("the private session bus did not start");
        return;
    }
    const QByteArray address = process_->readLine().trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("kelmar-test-probe"));
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (bus.isConnected() && bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"))) {
            running_ = true;
            break;
        }
        QThread::msleep(50);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("kelmar-test-probe"));
    if (!running_)
        failure_ = QStringLiteral("the keyring did not register the Secret Service");
}

SecretServiceSession::~SecretServiceSession()
{
    if (process_) {
        process_->terminate();
        if (!process_->waitForFinished(3000))
            process_->kill();
        process_->waitForFinished(3000);
    }
    if (previousAddress_.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", previousAddress_);
}

} // namespace kelmar::testing
