/*
 * Launches Xvfb with one 24-bit screen of the given size and no TCP listening, reads the display
 * number it prints, and stops the server on destruction.
 */
#include "support/private_x_server.h"

#include "support/wait_until.h"

#include <QStandardPaths>

namespace kelmar::testing {

PrivateXServer::PrivateXServer(int width, int height)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        failure_ = QStringLiteral("Xvfb is not installed (scripts/install-deps installs it).");
        return;
    }
    server_ = std::make_unique<QProcess>();
    server_->setProcessChannelMode(QProcess::SeparateChannels);
    // With -displayfd 1 Xvfb picks a free display number and writes it to standard output;
    // -noreset keeps the server from resetting when its last client leaves.
    server_->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                            QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(width).arg(height),
                                            QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
    // Xvfb writes its display number once it accepts clients.
    QByteArray number;
    // Polls for up to 10 seconds until a whole line has arrived or Xvfb has exited.
    waitUntil([&] {
        number += server_->readAllStandardOutput();
        return number.contains('\n') || server_->state() == QProcess::NotRunning;
    }, 10000);
    if (!number.contains('\n')) {
        // A server that exited early leaves its reason on standard error, which is reported.
        failure_ = QStringLiteral("Xvfb did not start: %1").arg(QString::fromLocal8Bit(server_->readAllStandardError()));
        return;
    }
    // Output such as "99" followed by a newline gives ":99".
    display_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
}

PrivateXServer::~PrivateXServer()
{
    if (server_ && server_->state() != QProcess::NotRunning) {
        server_->terminate();
        if (!server_->waitForFinished(3000))
            server_->kill();
        server_->waitForFinished(3000);
    }
}

} // namespace kelmar::testing
