#pragma once

#include "platform/process_handle.h"
#include "platform/settings_registry.h"
#include "watchdog/relaunch_backoff.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

#include <sys/types.h>

class QSocketNotifier;

namespace kelmar {

class SingleInstanceWatcher;
class UserDefaults;

// The relaunch watchdog: keeps the application running by reopening it in the background,
// with the single argument "--clipboard-background-launch", 1.25 s after any exit that was
// not a complete quit. A complete quit is one after which the application's defaults say
// "clipboard.watchdog.intentionalQuit" true; the flag is read fresh before every decision.
//
// The application is the process that holds the single-instance lock. Its start is learnt
// from the single-instance folder (SingleInstanceWatcher) and its end from a pidfd, so the
// watchdog uses no processor time while nothing happens. It never reopens the application
// while an update installer is at work on its folder (it holds the exchange lock): it looks
// again every 0.5 s until the installer is gone and then reopens only when no instance
// runs. An update's exit is no complete quit, so an installer that dies before it reopened
// the application is made up for like a crash. Reopening backs off when the application
// keeps ending (RelaunchBackoff).
class ClipboardWatchdog final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* applicationBundleID = "com.kelmar.clipboard";
    static constexpr const char* backgroundLaunchArgument = "--clipboard-background-launch";
    // The application's desktop entry, used to find it when the watchdog runs outside it.
    static constexpr const char* applicationEntryID = "com.kelmar.clipboard.desktop";
    static constexpr std::chrono::milliseconds exchangeRecheckInterval{500};

    // instanceFolder: the application's single-instance folder (it must exist).
    // ownProgram: the watchdog's own program file, read once at start, so that an update
    // exchange that moves the running watchdog's folder aside does not change where the
    // application is looked for.
    ClipboardWatchdog(QString instanceFolder, const QString& ownProgram, UserDefaults& preferences,
                      QObject* parent = nullptr);
    ~ClipboardWatchdog() override;

    // Starts watching: clears the flag, follows application starts, reopens it if needed.
    void applicationDidFinishLaunching();
    // One relaunch attempt.
    void launchMainAppIfNeeded();
    // The application folder four levels above the watchdog's own bundle
    // (Kelmar Clipboard Watchdog.app, LoginItems, Library, Contents), when it is the
    // application's; else the folder of the program the application's desktop entry names.
    std::optional<QString> containingApplicationURL() const;
    // Watches the exit of this process.
    void monitor(pid_t pid);
    // Arms one delayed relaunch attempt (a pending one is replaced).
    void scheduleRecovery();

    std::optional<pid_t> monitoredPID() const;

Q_SIGNALS:
    // Something was removed from the single-instance folder (where the watchdog's own lock
    // lives too), or the folder itself.
    void instanceFolderEntriesRemoved();

private:
    void applicationLaunched();
    void watchedProcessEnded();
    void stopMonitoring();
    bool intentionalQuit() const;
    void setIntentionalQuit(bool value);
    std::optional<QString> applicationProgram() const;

    QString instanceFolder_;
    std::optional<QString> ownApplicationFolder_;
    UserDefaults& preferences_;
    SingleInstanceWatcher* launches_ = nullptr;
    std::optional<ProcessHandle> processMonitor_;
    QSocketNotifier* exitNotifier_ = nullptr;
    RelaunchBackoff::Clock::time_point watchedSince_;
    RelaunchBackoff backoff_;
    QTimer recoveryTimer_;
    QTimer exchangeTimer_;
};

} // namespace kelmar
