#pragma once

#include "platform/launch_agent.h"
#include "platform/settings_registry.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace kelmar {

class UserDefaults;

// Launch at login: keeps one per-user login agent in step with the "Open automatically at
// login" preference. The agent is the XDG autostart entry
// "$XDG_CONFIG_HOME/autostart/com.kelmar.clipboard.user-startup.desktop", which starts the
// relaunch watchdog inside the running application folder at every login; the watchdog in
// turn reopens the application after any exit that was not a complete quit. So the one
// preference switches both the start at login and that recovery, and the status texts
// speak of both.
//
// apply() compares the wanted state with what it last established in this process and,
// when something changed, retires older autostart entries, writes or moves aside the
// entry and starts or stops the watchdog. It returns a one-line English status text
// (localised for display through ClipboardL10n::message). Calls are serialised; since
// starting and stopping the watchdog waits for it (up to 10 s each), call it off the GUI
// thread.
class ClipboardLaunchPreferences final {
public:
    ClipboardLaunchPreferences() = delete;


    static constexpr const char* label = userStartupAgentLabel;
    // The watchdog program inside the application folder.
    static constexpr const char* watchdogRelativePath =
        "Contents/Library/LoginItems/Kelmar Clipboard Watchdog.app/Contents/MacOS/KelmarClipboardWatchdog";

    static const QString firstRunText;
    static const QString onText;
    static const QString offText;
    static const QString registrationFailedText;
    static const QString watchdogMissingText;
    static const QString watchdogStillRunningText;
    static const QString unsafePathText;
    static const QString changeableByOthersText;

    // What one apply() works with.
    struct Environment {
        UserDefaults& defaults;
        LaunchAgentControl& agent;
        QString bundlePath;    // the application folder
        QString bundleVersion; // its build (CFBundleVersion), empty when it has none
        QString agentsFolder;  // the autostart folder
        // Where a link to a watchdog whose path holds "%" is kept; empty: the standard
        // folder in the application data.
        QString launchersFolder;
    };
    // The running program's: the standard defaults, the real autostart entries, the
    // application folder the program runs from (its own folder when it runs outside one).
    static Environment runningEnvironment();

    static QString apply();
    static QString apply(const Environment& environment);

    // The autostart entry that starts the program; none when the path cannot be written
    // into an entry safely (control characters).
    static std::optional<QByteArray> agentEntry(const QString& program);

    // Forgets what the last complete apply established, as a new process would (tests).
    static void forgetAppliedConfiguration();
};

} // namespace kelmar
