#pragma once

#include <QProcess>
#include <QString>

#include <memory>

namespace kelmar::testing {

// An Xvfb server of its own for a test that runs real programs on X, so that they share
// neither the clipboard nor the windows of tests running side by side. Stopped when the
// object goes.
class PrivateXServer final {
public:
    PrivateXServer(int width, int height);
    ~PrivateXServer();

    // Empty when the server is up; otherwise why it is not.
    const QString& failure() const { return failure_; }
    // ":<number>".
    const QString& display() const { return display_; }

private:
    std::unique_ptr<QProcess> server_;
    QString display_;
    QString failure_;
};

} // namespace kelmar::testing
