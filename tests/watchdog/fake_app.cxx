// A stand-in for the application that the watchdog tests let it watch and reopen. Like the
// application it takes the single-instance lock first (a second start ends at once),
// writes the watchdog flag false at start and true on a complete quit (SIGTERM, unless an
// update installer is ending it). It appends one line per start to $KELMAR_FAKE_APP_LOG:
// its process number, then the milliseconds since boot when its process was made, then
// its arguments, separated by tabs. With KELMAR_FAKE_APP_BEHAVIOUR=crash it is killed by a
// signal shortly after it started, and appends the milliseconds since boot of that moment
// to $KELMAR_FAKE_APP_LOG.crashes.
#include "platform/single_instance.h"
#include "platform/termination_signals.h"
#include "platform/update_exchange.h"
#include "platform/user_defaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <csignal>
#include <ctime>
#include <unistd.h>

namespace {

const QString intentionalQuit = QStringLiteral("clipboard.watchdog.intentionalQuit");

qint64 millisecondsSinceBoot()
{
    timespec now {};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// When the watchdog made this process (the kernel's start time, since boot), so that the
// time a busy machine takes to load and enter the program does not count in the waits
// measured between a crash and the next start. Falls back to now.
qint64 processMadeMillisecondsSinceBoot()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        // Fields follow the program's name in parentheses; the start time is the 22nd field.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        constexpr int startTimeAfterName = 22 - 3;
        bool parsed = false;
        const qint64 ticks = fields.size() > startTimeAfterName ? fields[startTimeAfterName].toLongLong(&parsed) : 0;
        if (parsed)
            return ticks * 1000 / ::sysconf(_SC_CLK_TCK);
    }
    return millisecondsSinceBoot();
}

void appendLine(const QString& path, const QStringList& fields)
{
    QFile log(path);
    if (log.open(QIODevice::Append | QIODevice::WriteOnly))
        log.write((fields.join(u'\t') + u'\n').toUtf8());
}

void logStart(qint64 enteredAt, const QStringList& arguments)
{
    appendLine(qEnvironmentVariable("KELMAR_FAKE_APP_LOG"),
               QStringList{QString::number(::getpid()), QString::number(enteredAt)} + arguments);
}

} // namespace

int main(int argc, char** argv)
{
    const qint64 enteredAt = processMadeMillisecondsSinceBoot();
    auto claim = kelmar::SingleInstance::claimOrForward(kelmar::SingleInstance::defaultFolder(), std::nullopt);
    if (!std::holds_alternative<kelmar::SingleInstance::Claimed>(claim))
        return 0;
    auto instance = std::move(std::get<kelmar::SingleInstance::Claimed>(claim).instance);

    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    logStart(enteredAt, arguments);
    kelmar::UserDefaults::standard().setBool(intentionalQuit, false);

    // Like the application, a SIGTERM while the update installer holds the exchange lock
    // beside the folder is the update's exit, not a complete quit.
    const QString folder = QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/../..")).canonicalFilePath();
    QObject::connect(&kelmar::TerminationSignals::install(), &kelmar::TerminationSignals::received, &application,
                     [folder](int signalNumber) {
                         if (signalNumber != SIGTERM || !kelmar::updateInstallerHoldsExchange(folder))
                             kelmar::UserDefaults::standard().setBool(intentionalQuit, true);
                         QCoreApplication::quit();
                     });
    if (qEnvironmentVariable("KELMAR_FAKE_APP_BEHAVIOUR") == QLatin1String("crash"))
        QTimer::singleShot(50, [] {
            appendLine(qEnvironmentVariable("KELMAR_FAKE_APP_LOG") + QStringLiteral(".crashes"),
                       {QString::number(millisecondsSinceBoot())});
            ::raise(SIGKILL);
        });
    return QCoreApplication::exec();
}
