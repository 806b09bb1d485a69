#pragma once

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

    // False when dbus-run-session or gnome-keyring-daemon is missing or did not come up.
    bool isRunning() const { return running_; }
    QString failure() const { return failure_; }

private:
    std::unique_ptr<QProcess> process_;
    QByteArray previousAddress_;
    bool running_ = false;
    QString failure_;
};

} // namespace kelmar::testing
