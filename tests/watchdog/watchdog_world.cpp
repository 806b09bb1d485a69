#include "watchdog_world.h"

#include "platform/detached_launch.h"
#include "platform/launch_agent.h"
#include "platform/process_handle.h"
#include "platform/single_instance.h"
#include "platform/user_defaults.h"
#include "support/signal_handlers.h"
#include "support/temporary_home.h"
#include "support/test_bundles.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <csignal>
#include <stdexcept>

#include <sys/stat.h>

namespace kelmar::testing {
namespace {

const QString flagKey = QStringLiteral("clipboard.watchdog.intentionalQuit");

void installProgram(const QString& from, const QString& to)
{
    // QFile::copy fails when the target already exists, so any earlier copy is removed first.
    QFile::remove(to);
    if (!QFile::copy(from, to))
        throw std::runtime_error("cannot copy a program into the test folder: " + from.toStdString());
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// What the kernel tells of each open descriptor of a process (/proc/<pid>/fdinfo).
QList<QByteArray> descriptorInfos(pid_t pid)
{
    QList<QByteArray> infos;
    const QString folder = QStringLiteral("/proc/%1/fdinfo").arg(pid);
    // A descriptor closed between the listing and the open is simply skipped.
    for (const QString& fd : QDir(folder).entryList(QDir::Files)) {
        QFile info(folder + QLatin1Char('/') + fd);
        if (info.open(QIODevice::ReadOnly))
            infos.append(info.readAll());
    }
    return infos;
}

bool holdsInotifyWatch(pid_t pid)
{
    const QList<QByteArray> infos = descriptorInfos(pid);
    return std::any_of(infos.begin(), infos.end(), [](const QByteArray& info) { return info.contains("inotify wd:"); });
}

bool holdsPidfdOn(pid_t pid, pid_t target)
{
    // pidfd fdinfo carries a "Pid:" line. The newlines on both sides keep a target of 12 from
    // matching "Pid:\t123".
    const QByteArray line = "\nPid:\t" + QByteArray::number(target) + '\n';
    const QList<QByteArray> infos = descriptorInfos(pid);
    return std::any_of(infos.begin(), infos.end(), [&line](const QByteArray& info) { return info.contains(line); });
}

} // namespace

WatchdogWorld::WatchdogWorld()
{
    const QString home = TemporaryHome::path();
    const QString runtime = home + QStringLiteral("/run");
    QDir().mkpath(runtime);
    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    // qgetenv returns a null array when the variable is unset, so the destructor can tell unset
    // apart from empty.
    savedRuntimeFolder_ = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());

    bundle_ = applicationsFolder() + QStringLiteral("/Kelmar Clipboard.app");
    TestBundleContents contents;
    contents.nestedBundle = true;
    makeTestBundle(bundle_, contents);
    installProgram(QStringLiteral(KELMAR_WATCHDOG_FAKE_APP), bundle_ + QStringLiteral("/Contents/MacOS/KelmarClipboard"));
    installProgram(QStringLiteral(KELMAR_WATCHDOG_PROGRAM), watchdogProgram());

    log_ = home + QStringLiteral("/starts.log");
    qputenv("KELMAR_FAKE_APP_LOG", log_.toUtf8());
    // A crash behaviour left set by an earlier world must not reach this world's starts.
    qunsetenv("KELMAR_FAKE_APP_BEHAVIOUR");
}

WatchdogWorld::~WatchdogWorld()
{
    // The watchdogs go first; otherwise one could reopen the application while the processes below
    // are being killed.
    for (const pid_t watchdog : watchdogs_)
        endProcess(watchdog, SIGKILL);
    killProcessesRunningFrom(TemporaryHome::path());
    if (savedRuntimeFolder_.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", savedRuntimeFolder_);
    qunsetenv("KELMAR_FAKE_APP_LOG");
    qunsetenv("KELMAR_FAKE_APP_BEHAVIOUR");
}

QString WatchdogWorld::applicationsFolder() const { return TemporaryHome::path() + QStringLiteral("/Applications"); }

QString WatchdogWorld::watchdogProgram() const
{
    return bundle_ + QStringLiteral(
               "/Contents/Library/LoginItems/Kelmar Clipboard Watchdog.app/Contents/MacOS/KelmarClipboardWatchdog");
}

pid_t WatchdogWorld::startApplication(const QStringList& arguments)
{
    const auto started = launchDetached(bundle_ + QStringLiteral("/Contents/MacOS/KelmarClipboard"), arguments);
    if (!started)
        throw std::runtime_error("the stand-in application did not start");
    if (!waitUntil([&] { return runningInstance() == *started && catchesSignal(*started, SIGTERM); }, 10000))
        throw std::runtime_error("the stand-in application did not take the single-instance lock");
    return *started;
}

pid_t WatchdogWorld::startWatchdog(const QString& program)
{
    // With the flag set to true first, reading false afterwards can only come from a write made
    // after this launch.
    setIntentionalQuit(true);
    const auto started = launchDetached(program.isEmpty() ? watchdogProgram() : program, {});
    if (!started)
        throw std::runtime_error("the watchdog did not start");
    watchdogs_.push_back(*started);
    const QString label = QLatin1String(userStartupAgentLabel);
    if (!waitUntil([&] { return LaunchAgentLock::holder(label) == *started && intentionalQuit() == false; },
                   10000))
        throw std::runtime_error("the watchdog did not come up");
    // The rest of its start follows the flag at once.
    const bool watching = waitUntil(
        [&] {
            const auto instance = runningInstance();
            // Ready once it watches files through inotify and, if an instance runs, holds a pidfd
            // on that instance.
            return holdsInotifyWatch(*started) && (!instance || holdsPidfdOn(*started, *instance));
        },
        10000);
    if (!watching)
        throw std::runtime_error("the watchdog did not start watching");
    return *started;
}

std::optional<pid_t> WatchdogWorld::runningInstance() const
{
    return SingleInstance::runningInstance(SingleInstance::defaultFolder());
}

bool WatchdogWorld::watchdogWatches(pid_t instance) const
{
    // Only the most recently started watchdog is checked.
    return !watchdogs_.empty() && holdsPidfdOn(watchdogs_.back(), instance);
}

std::vector<WatchdogWorld::Start> WatchdogWorld::starts() const
{
    std::vector<Start> found;
    QFile file(log_);
    if (!file.open(QIODevice::ReadOnly))
        return found;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        QStringList fields = QString::fromUtf8(line).split(u'\t');
        Start start;
        start.pid = fields.takeFirst().toInt();
        // A line holding only a process number gets a start time of 0 and no arguments.
        start.madeAtMillisecondsSinceBoot = fields.isEmpty() ? 0 : fields.takeFirst().toLongLong();
        start.arguments = fields;
        found.push_back(start);
    }
    return found;
}

std::vector<qint64> WatchdogWorld::crashes() const
{
    std::vector<qint64> found;
    QFile file(log_ + QStringLiteral(".crashes"));
    if (!file.open(QIODevice::ReadOnly))
        return found;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty())
            found.push_back(line.toLongLong());
    return found;
}

std::optional<bool> WatchdogWorld::intentionalQuit() const { return UserDefaults::standard().boolValue(flagKey); }

void WatchdogWorld::setIntentionalQuit(bool value) const { UserDefaults::standard().setBool(flagKey, value); }

void endProcess(pid_t pid, int signal)
{
    // When no handle can be opened, nothing is signalled or awaited.
    const auto handle = ProcessHandle::open(pid);
    if (!handle)
        return;
    (void)handle->sendSignal(signal);
    (void)handle->waitForEnd(std::chrono::seconds(10));
}

} // namespace kelmar::testing
