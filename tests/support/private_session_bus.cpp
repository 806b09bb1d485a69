/*
 * Starts a dbus-daemon and points DBUS_SESSION_BUS_ADDRESS at it, then restores the earlier value
 * on destruction. Each way of failing sets failure_ and leaves running_ false.
 */
#include "support/private_session_bus.h"

#include <QStandardPaths>

namespace kelmar::testing {

PrivateSessionBus::PrivateSessionBus()
{
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty()) {
        failure_ = QStringLiteral("dbus-daemon is not installed");
        return;
    }
    previousAddress_ = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    process_ = std::make_unique<QProcess>();
    process_->setProgram(QStringLiteral("dbus-daemon"));
    // With --print-address=1 the daemon writes its address to standard output, and the first line
    // read from there is taken as the address.
    process_->setArguments({"--session", "--nofork", "--print-address=1"});
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    process_->start();
    if (!process_->waitForStarted(5000) || !process_->waitForReadyRead(5000)) {
        failure_ = QStringLiteral("the private session bus did not start");
        return;
    }
    const QByteArray address = process_->readLine().trimmed();
    if (address.isEmpty()) {
        failure_ = QStringLiteral("the private session bus gave no address");
        return;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    address_ = QString::fromUtf8(address);
    running_ = true;
}

PrivateSessionBus::~PrivateSessionBus()
{
    if (process_) {
        process_->terminate();
        // Asked to terminate first, killed only if it has not ended within 3 seconds.
        if (!process_->waitForFinished(3000))
            process_->kill();
        process_->waitForFinished(3000);
    }
    // The environment was only changed once the bus ran. An empty earlier value is removed rather
    // than set to empty.
    if (!running_)
        return;
    if (previousAddress_.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", previousAddress_);
}

} // namespace kelmar::testing
