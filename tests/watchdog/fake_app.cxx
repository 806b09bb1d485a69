// A stand-in for the application that the watchdog tests let it watch and reopen. Like the
// application it takes the single-instance lock first (a second start ends at once),
// writes the watchdog flag false at start and true on a complete quit (SIGTERM). It
// appends one line per start to $KELMAR_FAKE_APP_LOG: its process number, then its
// milliseconds of the monotonic clock, then its arguments, separated by tabs. With
// KELMAR_FAKE_APP_BEHAVIOUR=crash it is killed by a signal shortly after it started.
#include "platform/single_instance.h"
#include "platform/termination_signals.h"
#include "platform/user_defaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <csignal>
#include <ctime>
#include <unistd.h>

namespace {

const QString intentionalQuit = QStringLiteral("clipboard.watchdog.intentionalQuit");

void logStart(const QStringList& arguments)
{
    QFile log(qEnvironmentVariable("KELMAR_FAKE_APP_LOG"));
    if (!log.open(QIODevice::Append | QIODevice::WriteOnly))
        return;
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    QStringList fields{QString::number(::getpid()), QString::number(qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000)};
    fields += arguments;
    log.write((fields.join(u'\t') + u'\n').toUtf8());
}

} // namespace

int main(int argc, char** argv)
{
    auto claim = kelmar::SingleInstance::claimOrForward(kelmar::SingleInstance::defaultFolder(), std::nullopt);
    if (!std::holds_alternative<kelmar::SingleInstance::Claimed>(claim))
        return 0;
    auto instance = std::move(std::get<kelmar::SingleInstance::Claimed>(claim).instance);

    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    logStart(arguments);
    kelmar::UserDefaults::standard().setBool(intentionalQuit, false);

    QObject::connect(&kelmar::TerminationSignals::install(), &kelmar::TerminationSignals::received, &application, [] {
        kelmar::UserDefaults::standard().setBool(intentionalQuit, true);
        QCoreApplication::quit();
    });
    if (qEnvironmentVariable("KELMAR_FAKE_APP_BEHAVIOUR") == QLatin1String("crash"))
        QTimer::singleShot(50, [] { ::raise(SIGKILL); });
    return QCoreApplication::exec();
}
