#include "platform/desktop_browser.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace kelmar::DesktopBrowser {

namespace {

// Runs the opener ($1) on the address ($2) and ends with its status, however long it
// runs: an opener may fail late (a slow desktop, a browser that cannot start). It runs
// as a job of the shell, so ending the watch (the program quits) leaves it running. The
// address is an argument, never part of the script.
constexpr char watchScript[] = "\"$1\" \"$2\" &\n"
                               "wait $!\n";

} // namespace

bool open(const QUrl& url, std::function<void()> failed)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return QDesktopServices::openUrl(url);
    auto* watcher = new QProcess(QCoreApplication::instance());
    watcher->setProgram(QStringLiteral("/bin/sh"));
    watcher->setArguments({QStringLiteral("-c"), QString::fromLatin1(watchScript), QStringLiteral("kelmar-open"), opener,
                           url.toString(QUrl::FullyEncoded)});
    // No pipes: the opener and the browser it starts may outlive the watch.
    watcher->setStandardInputFile(QProcess::nullDevice());
    watcher->setStandardOutputFile(QProcess::nullDevice());
    watcher->setStandardErrorFile(QProcess::nullDevice());
    auto report = std::make_shared<std::function<void()>>(std::move(failed));
    QObject::connect(watcher, &QProcess::finished, watcher, [watcher, report](int code, QProcess::ExitStatus status) {
        if ((status != QProcess::NormalExit || code != 0) && *report)
            std::exchange(*report, nullptr)();
        watcher->deleteLater();
    });
    QObject::connect(watcher, &QProcess::errorOccurred, watcher, [watcher, report](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        if (*report)
            std::exchange(*report, nullptr)();
        watcher->deleteLater();
    });
    // The program ending ends the watch, quietly; the opener runs on.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, watcher, [watcher] {
        watcher->disconnect();
        watcher->kill();
        watcher->waitForFinished(1000);
    });
    watcher->start();
    return true;
}

} // namespace kelmar::DesktopBrowser
