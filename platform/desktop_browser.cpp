#include "platform/desktop_browser.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace kelmar::DesktopBrowser {

namespace {

// Runs the opener ($1) on the address ($2) and waits for it three seconds at most: its
// failure is the shell's, a longer run is a success. The address is an argument, never
// part of the script.
constexpr char watchScript[] = "\"$1\" \"$2\" & opener=$!\n"
                               "waited=0\n"
                               "while [ $waited -lt 15 ]; do\n"
                               "  if ! kill -0 $opener 2>/dev/null; then wait $opener; exit $?; fi\n"
                               "  sleep 0.2; waited=$((waited + 1))\n"
                               "done\n"
                               "exit 0\n";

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
    watcher->start();
    return true;
}

} // namespace kelmar::DesktopBrowser
