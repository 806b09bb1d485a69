// Kelmar Clipboard Watchdog: reopens Kelmar Clipboard in the background after it ended
// without a complete quit. It has no window and takes no arguments; the autostart entry
// written by launch at login starts it at login, one per user.
#include "platform/launch_agent.h"
#include "platform/log_categories.h"
#include "platform/log_destination.h"
#include "platform/single_instance.h"
#include "platform/user_defaults.h"
#include "watchdog/clipboard_watchdog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include <cerrno>

int main(int argc, char** argv)
{
    kelmar::LogDestination::install("KelmarClipboardWatchdog");
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kelmar Clipboard Watchdog"));

    // One watchdog per user: a second one has nothing to do.
    auto lock = kelmar::LaunchAgentLock::claim(QLatin1String(kelmar::userStartupAgentLabel));
    if (!lock) {
        if (lock.error().code == EWOULDBLOCK)
            return 0;
        qCCritical(kelmar::lcWatchdog).noquote() << "cannot take the watchdog lock:" << lock.error().text();
        return 1;
    }
    const QString folder = kelmar::SingleInstance::defaultFolder();
    if (const auto problem = kelmar::SingleInstance::preparePrivateFolder(folder)) {
        qCCritical(kelmar::lcWatchdog).noquote() << problem->description();
        return 1;
    }

    const QString ownProgram = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // The flag is read from the file before every decision, so nothing needs to follow the
    // application's writes as they happen.
    kelmar::UserDefaults preferences(kelmar::UserDefaults::standardFilePath(), kelmar::UserDefaults::OutsideWrites::seenOnRead);
    kelmar::ClipboardWatchdog watchdog(folder, ownProgram, preferences);
    // The runtime folder went with the session (or by hand): the lock that makes this the
    // one watchdog went with it, so this one ends.
    QObject::connect(&watchdog, &kelmar::ClipboardWatchdog::instanceFolderEntriesRemoved, &watchdog, [&lock] {
        if (!lock->isStillInPlace())
            QCoreApplication::quit();
    });
    QTimer::singleShot(0, &watchdog, [&watchdog] { watchdog.applicationDidFinishLaunching(); });
    return QCoreApplication::exec();
}
