/*
 * Keeps the application running by reopening it whenever it ends while the stored intentional-quit
 * flag is false. Control runs in a loop: launchMainAppIfNeeded either watches an instance that
 * already holds the single-instance lock, waits on the exchange timer while an update installer
 * holds its folder, or starts the program detached and watches that process. monitor turns the
 * process's exit into a socket notifier event; watchedProcessEnded reports the run time to the
 * back-off, and scheduleRecovery arms the recovery timer, which calls launchMainAppIfNeeded again.
 * The flag lives in the shared preferences and is read on each decision.
 */
#include "watchdog/clipboard_watchdog.h"

#include "platform/app_bundle.h"
#include "platform/desktop_entry_catalog.h"
#include "platform/detached_launch.h"
#include "platform/log_categories.h"
#include "platform/settings_registry.h"
#include "platform/single_instance.h"
#include "platform/single_instance_watcher.h"
#include "platform/update_exchange.h"
#include "platform/user_defaults.h"

#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>

namespace kelmar {
namespace {

// Only a folder that opens as a bundle with the application's identifier counts, so the watchdog's
// own bundle or a stray folder is never taken for the application.
bool isApplicationBundle(const QString& path)
{
    const auto bundle = AppBundle::open(path);
    return bundle && bundle->identifier() == QLatin1String(ClipboardWatchdog::applicationBundleID);
}

} // namespace

ClipboardWatchdog::ClipboardWatchdog(QString instanceFolder, const QString& ownProgram, UserDefaults& preferences,
                                     QObject* parent)
    : QObject(parent), instanceFolder_(std::move(instanceFolder)), preferences_(preferences)
{
    // Four levels up from the watchdog's bundle: "/X/App.app/Contents/Library/LoginItems/W.app"
    // plus "/../../../.." cleans to "/X/App.app".
    if (const auto ownBundle = AppBundle::containing(ownProgram))
        ownApplicationFolder_ = QDir::cleanPath(*ownBundle + QStringLiteral("/../../../.."));
    // A coarse timer may fire up to 5 % early; the waits are meant as stated.
    recoveryTimer_.setTimerType(Qt::PreciseTimer);
    // Each attempt is armed by scheduleRecovery alone; starting the timer again replaces a pending
    // attempt rather than adding one.
    recoveryTimer_.setSingleShot(true);
    connect(&recoveryTimer_, &QTimer::timeout, this, [this] { launchMainAppIfNeeded(); });
    // launchMainAppIfNeeded starts this again each time it finds the installer still at work, so
    // it polls every 500 ms only for as long as that lasts.
    exchangeTimer_.setSingleShot(true);
    exchangeTimer_.setInterval(exchangeRecheckInterval);
    connect(&exchangeTimer_, &QTimer::timeout, this, [this] { launchMainAppIfNeeded(); });
}

// launches_ and exitNotifier_ have this object as parent and go with it; the optional process
// handle closes itself.
ClipboardWatchdog::~ClipboardWatchdog() = default;

void ClipboardWatchdog::applicationDidFinishLaunching()
{
    // Clearing the flag here means a complete quit recorded before the watchdog started does not
    // keep it from reopening the application.
    setIntentionalQuit(false);
    launches_ = new SingleInstanceWatcher(instanceFolder_, this);
    // The watchdog keeps running: it still finds a running instance or starts one itself in
    // launchMainAppIfNeeded.
    if (!launches_->isWatching())
        qCWarning(lcWatchdog) << "cannot watch" << instanceFolder_ << "for application starts";
    connect(launches_, &SingleInstanceWatcher::instanceMayHaveStarted, this, [this] { applicationLaunched(); });
    connect(launches_, &SingleInstanceWatcher::entriesRemoved, this, &ClipboardWatchdog::instanceFolderEntriesRemoved);
    // The first attempt, made once the start signals are connected so that no start goes unseen.
    launchMainAppIfNeeded();
}

void ClipboardWatchdog::launchMainAppIfNeeded()
{
    if (intentionalQuit())
        return;
    // An instance that already holds the lock is watched rather than started a second time.
    if (const auto running = SingleInstance::runningInstance(instanceFolder_)) {
        monitor(*running);
        return;
    }
    const auto folder = containingApplicationURL();
    if (folder && updateInstallerHoldsExchange(*folder)) {
        // An update installer is at work on the application folder: it ends and reopens the
        // application itself. Look again shortly; once it is gone without having reopened
        // the application (it failed, or was killed), this reopens it, and the application
        // finishes or undoes an exchange left half done as it starts.
        if (!exchangeTimer_.isActive())
            exchangeTimer_.start();
        return;
    }
    const auto program = applicationProgram();
    if (!program) {
        qCWarning(lcWatchdog) << "the application was not found; waiting for it to be started";
        return;
    }
    // The application logs to the journal or its log file itself; what it cannot (a crash
    // report, a message before its log is set up) goes where the session keeps ours.
    const auto started = launchDetached(*program, {QLatin1String(backgroundLaunchArgument)}, {}, DetachedStandardError::shared);
    if (!started) {
        qCWarning(lcWatchdog) << "could not reopen the application:" << started.error().error.text();
        return;
    }
    qCInfo(lcWatchdog) << "reopened the application, which had ended without a complete quit; process" << *started;
    // Counted by the back-off within its 60 s window; five of them there start the doubling waits.
    backoff_.noteReopening(RelaunchBackoff::Clock::now());
    monitor(*started);
}

std::optional<QString> ClipboardWatchdog::containingApplicationURL() const
{
    // Checked on each call, because an update exchange may have left that folder without the
    // application.
    if (ownApplicationFolder_ && isApplicationBundle(*ownApplicationFolder_))
        return ownApplicationFolder_;
    // The application's desktop entry names its program; the folder is the one around it.
    const auto entries = DesktopEntryCatalog::readEntries(DesktopEntryCatalog::applicationFolders(), QString());
    // The first entry with the application's identifier whose program lies in a genuine
    // application bundle wins; other entries are skipped.
    for (const DesktopEntry& entry : entries) {
        if (entry.id != QLatin1String(applicationEntryID))
            continue;
        const auto folder = AppBundle::containing(entry.program);
        if (folder && isApplicationBundle(*folder))
            return folder;
    }
    return std::nullopt;
}

std::optional<QString> ClipboardWatchdog::applicationProgram() const
{
    const auto folder = containingApplicationURL();
    if (!folder)
        return std::nullopt;
    const auto bundle = AppBundle::open(*folder);
    return bundle ? bundle->executablePath() : std::nullopt;
}

void ClipboardWatchdog::monitor(pid_t pid)
{
    // Watching the same process again would reset watchedSince_ and shorten the run time the
    // back-off sees.
    if (monitoredPID() == pid)
        return;
    stopMonitoring();
    auto handle = ProcessHandle::open(pid);
    if (!handle) {
        scheduleRecovery(); // it has ended already
        return;
    }
    processMonitor_ = std::move(*handle);
    // The start of this watch; watchedProcessEnded measures the run time from here.
    watchedSince_ = RelaunchBackoff::Clock::now();
    // The handle's descriptor reads as readable once the process has ended, so the notifier costs
    // nothing until then.
    exitNotifier_ = new QSocketNotifier(processMonitor_->descriptor(), QSocketNotifier::Read, this);
    connect(exitNotifier_, &QSocketNotifier::activated, this, [this] { watchedProcessEnded(); });
}

std::optional<pid_t> ClipboardWatchdog::monitoredPID() const
{
    return processMonitor_ ? std::optional<pid_t>(processMonitor_->pid()) : std::nullopt;
}

void ClipboardWatchdog::stopMonitoring()
{
    if (exitNotifier_) {
        // Disabled first so that it cannot fire again before its deferred deletion; deleteLater
        // because this runs from inside its own activated slot.
        exitNotifier_->setEnabled(false);
        exitNotifier_->deleteLater();
        exitNotifier_ = nullptr;
    }
    // The handle is released only after the notifier watching its descriptor has been disabled.
    processMonitor_.reset();
}

void ClipboardWatchdog::watchedProcessEnded()
{
    // Measured before the watch is dropped: an instance that ran 75 s, at least the 60 s window,
    // resets the back-off.
    const auto ranFor = RelaunchBackoff::Clock::now() - watchedSince_;
    stopMonitoring();
    backoff_.noteExit(ranFor);
    scheduleRecovery();
}

void ClipboardWatchdog::applicationLaunched()
{
    // The watcher reports any change in the folder; only a process actually holding the lock
    // counts as a start.
    const auto running = SingleInstance::runningInstance(instanceFolder_);
    if (!running)
        return;
    // The application runs again, so an earlier complete quit no longer stops the next reopening.
    setIntentionalQuit(false);
    monitor(*running);
}

void ClipboardWatchdog::scheduleRecovery()
{
    if (intentionalQuit())
        return;
    // Normally 1250 ms; after the fifth reopening within 60 s the level rises to 1, giving 2500
    // ms, then 5000 ms and so on up to 300 s.
    const auto delay = backoff_.nextDelay(RelaunchBackoff::Clock::now());
    if (backoff_.backingOff())
        qCWarning(lcWatchdog).nospace() << "the application keeps ending (" << backoff_.recentReopenings()
                                        << " reopenings within " << RelaunchBackoff::window.count()
                                        << " s); the next reopening waits " << delay.count() << " ms";
    // Starting the timer replaces any pending attempt, so a second exit before it fires still
    // leads to a single reopening.
    recoveryTimer_.start(delay);
}

bool ClipboardWatchdog::intentionalQuit() const
{
    // Read from the file on each call, so a quit the application has just recorded is seen.
    return Settings::read(preferences_, Settings::intentionalQuit);
}

void ClipboardWatchdog::setIntentionalQuit(bool value) { Settings::write(preferences_, Settings::intentionalQuit, value); }

} // namespace kelmar

#include "moc_clipboard_watchdog.cpp"
