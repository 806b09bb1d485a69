#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <memory>

namespace kelmar::testing {

// A session bus of this test program's own (a dbus-daemon it starts), installed as
// DBUS_SESSION_BUS_ADDRESS so that test programs running side by side do not meet on
// one bus. Create it before anything in the process uses the session bus.
class PrivateSessionBus final {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();

    // False when dbus-daemon is missing or did not come up.
    bool isRunning() const { return running_; }
    QString failure() const { return failure_; }
    // The bus's address, once it runs.
    QString address() const { return address_; }

private:
    std::unique_ptr<QProcess> process_;
    QByteArray previousAddress_;
    bool running_ = false;
    QString failure_;
    QString address_;
};

} // namespace kelmar::testing
