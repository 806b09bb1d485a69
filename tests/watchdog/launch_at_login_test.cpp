// Launch at login end to end: apply() with the real autostart entry and the real watchdog.
#include "watchdog_world.h"

#include "platform/launch_agent.h"
#include "platform/paths.h"
#include "platform/process_handle.h"
#include "platform/user_defaults.h"
#include "settings/clipboard_launch_preferences.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace kelmar::testing {
namespace {

using namespace std::chrono_literals;
using Prefs = ClipboardLaunchPreferences;

class LaunchAtLogin : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears what an earlier apply left behind, so each test's first apply starts from nothing
        // applied.
        Prefs::forgetAppliedConfiguration();
        UserDefaults::standard().setBool(QStringLiteral("clipboard.onboarding.completed"), true);
    }

    // Uses the real defaults and the real XDG agent control, writing the entry into the test's
    // autostart folder. The result is compared against the Prefs texts.
    QString apply(const QString& bundle) { return Prefs::apply({UserDefaults::standard(), agent, bundle, QStringLiteral("1"), agentsFolder()}); }
    static QString agentsFolder() { return configDirectory() + QStringLiteral("/autostart"); }
    static QString entryPath() { return agentsFolder() + QStringLiteral("/com.kelmar.clipboard.user-startup.desktop"); }
    // The process holding the lock for the user-startup label; empty when no watchdog holds it.
    static std::optional<pid_t> watchdog() { return LaunchAgentLock::holder(QLatin1String(userStartupAgentLabel)); }
    static QString programOf(pid_t pid)
    {
        const auto path = processExecutablePath(pid);
        // An unreadable executable path becomes an empty string, so the comparisons fail rather
        // than dereference nothing.
        return path ? *path : QString();
    }

    XdgLaunchAgentControl agent;
};

TEST_F(LaunchAtLogin, OnStartsTheWatchdogAMovedFolderReplacesItAndOffStopsIt)
{
    WatchdogWorld world;
    ASSERT_EQ(apply(world.bundle()), Prefs::onText);
    ASSERT_TRUE(watchdog());
    const pid_t first = *watchdog();
    EXPECT_EQ(programOf(first), QFileInfo(world.watchdogProgram()).canonicalFilePath());
    EXPECT_TRUE(agent.print(entryPath()));
    // No application ran: the watchdog opened it.
    EXPECT_TRUE(waitUntil([&] { return world.starts().size() == 1; }, 3000));

    // The folder moves (same build): the entry names the new place and the watchdog runs from there.
    const QString moved = world.applicationsFolder() + QStringLiteral("/Moved Kelmar Clipboard.app");
    ASSERT_TRUE(QDir().rename(world.bundle(), moved));
    ASSERT_EQ(apply(moved), Prefs::onText);
    ASSERT_TRUE(watchdog());
    // Applying for the moved folder must start a new watchdog process, not keep the first one.
    EXPECT_NE(*watchdog(), first);
    const auto old = ProcessHandle::open(first);
    // A handle that cannot be opened counts as ended, as does one whose process no longer runs.
    EXPECT_TRUE(!old || !old->isRunning()) << "the old watchdog still runs";
    EXPECT_TRUE(programOf(*watchdog()).startsWith(moved + QStringLiteral("/")));

    // With the preference off, apply must stop the watchdog and remove the entry file.
    UserDefaults::standard().setBool(QStringLiteral("clipboard.launchAtLogin"), false);
    EXPECT_EQ(apply(moved), Prefs::offText);
    EXPECT_FALSE(watchdog());
    EXPECT_FALSE(QFileInfo::exists(entryPath()));
    EXPECT_FALSE(agent.print(entryPath()));
}

TEST_F(LaunchAtLogin, AFolderWithoutTheWatchdogIsNotReportedOn)
{
    WatchdogWorld world;
    // Without the watchdog program, apply reports it missing and leaves no watchdog holding the
    // lock.
    ASSERT_TRUE(QFile::remove(world.watchdogProgram()));
    EXPECT_EQ(apply(world.bundle()), Prefs::watchdogMissingText);
    EXPECT_FALSE(watchdog());
}

} // namespace
} // namespace kelmar::testing
