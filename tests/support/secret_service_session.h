#pragma once

#include "support/private_session_bus.h"

#include <QProcess>
#include <QString>

#include <memory>

namespace kelmar::testing {

// A private session bus with an unlocked GNOME Keyring on it, for tests that need
// a real Secret Service. The bus address is installed in this process's environment.
class SecretServiceSession final {
public:
    SecretServiceSession();
    ~SecretServiceSession();

    // False when dbus-daemon or gnome-keyring-daemon is missing or did not come up.
    bool isRunning() const { return running_; }
    QString failure() const { return failure_; }

private:
    // Declared first, so that it goes last: the keyring ends before its bus.
    PrivateSessionBus bus_;
    std::unique_ptr<QProcess> keyring_;
    bool running_ = false;
    QString failure_;
};

} // namespace kelmar::testing
