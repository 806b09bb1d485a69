// The real watchdog program with real processes: a stand-in application in an
// application folder, ended by signals the way a crash, a forced quit or an update ends it.
#include "watchdog_world.h"

#include "platform/desktop_entry.h"
#include "platform/file_lock.h"
#include "platform/process_handle.h"
#include "platform/update_exchange.h"
#include "platform/durable_file.h"
#include "support/test_bundles.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

namespace kelmar::testing {
namespace {

using namespace std::chrono_literals;

const QStringList backgroundOnly{QStringLiteral("--clipboard-background-launch")};

// The watchdog reopens 1.25 s after an exit, and looks again every 0.5 s while an update
// exchange is under way. Nothing in it shows that such a wait has passed without a
// reopening, so "it did not reopen" is watched this long.
constexpr auto pastTheReopeningDelay = 3000ms;

// True when the watchdog made no start beyond the first `count` within the delay above.
bool noMoreStartsThan(const WatchdogWorld& world, size_t count)
{
    return nothingHappensWithin([&] { return world.starts().size() > count; }, pastTheReopeningDelay);
}

TEST(WatchdogProcess, AKilledApplicationIsReopenedOnceInTheBackground)
{
    WatchdogWorld world;
    const pid_t first = world.startApplication();
    world.startWatchdog();

    const auto killedAt = std::chrono::steady_clock::now();
    endProcess(first, SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return world.starts().size() == 2; }, 3000)) << "not reopened within 3 s";
    EXPECT_GE(std::chrono::steady_clock::now() - killedAt, 1200ms); // it waits 1.25 s first
    const auto reopened = world.starts().back();
    EXPECT_EQ(reopened.arguments, backgroundOnly);
    EXPECT_TRUE(waitUntil([&] { return world.runningInstance() == reopened.pid; }, 2000));
    ASSERT_TRUE(waitUntil([&] { return world.watchdogWatches(reopened.pid); }, 10'000));

    EXPECT_TRUE(noMoreStartsThan(world, 2)) << "reopened more than once";
    EXPECT_EQ(world.starts().size(), 2u);

    // The new instance is watched too.
    endProcess(reopened.pid, SIGKILL);
    EXPECT_TRUE(waitUntil([&] { return world.starts().size() == 3; }, 3000));
}

TEST(WatchdogProcess, ACompleteQuitIsNotReopened)
{
    WatchdogWorld world;
    const pid_t first = world.startApplication();
    world.startWatchdog();

    endProcess(first, SIGTERM); // the application's complete quit: it writes the flag true
    EXPECT_EQ(world.intentionalQuit(), true);
    EXPECT_TRUE(noMoreStartsThan(world, 1));
    EXPECT_EQ(world.starts().size(), 1u);
    EXPECT_FALSE(world.runningInstance());

    // A later start by the user is watched again.
    const pid_t again = world.startApplication();
    ASSERT_TRUE(waitUntil([&] { return world.watchdogWatches(again); }, 10'000)) << "the later start is not watched";
    endProcess(again, SIGKILL);
    EXPECT_TRUE(waitUntil([&] { return world.starts().size() == 3; }, 3000));
}

TEST(WatchdogProcess, AtStartItOpensTheApplicationWhenNoneRuns)
{
    WatchdogWorld world;
    world.startWatchdog();
    ASSERT_TRUE(waitUntil([&] { return world.starts().size() == 1; }, 3000));
    EXPECT_EQ(world.starts()[0].arguments, backgroundOnly);
}

// Outside an application folder the watchdog finds the application through its desktop
// entry (the one the application registers for itself).
TEST(WatchdogProcess, OutsideTheFolderItFindsTheApplicationThroughItsDesktopEntry)
{
    WatchdogWorld world;
    const QString applications = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
    ASSERT_TRUE(createPrivateFolder(applications));
    const QString exec = *DesktopEntry::execArgument(world.bundle() + QStringLiteral("/Contents/MacOS/KelmarClipboard"));
    ASSERT_TRUE(writeFileAtomically(applications + QStringLiteral("/com.kelmar.clipboard.desktop"),
                                    "[Desktop Entry]\nType=Application\nName=Kelmar Clipboard\nExec=" + exec.toUtf8() + " %u\n"));
    const pid_t first = world.startApplication();
    world.startWatchdog(QStringLiteral(KELMAR_WATCHDOG_PROGRAM));
    endProcess(first, SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return world.starts().size() == 2; }, 3000));
    EXPECT_EQ(world.starts().back().arguments, backgroundOnly);
}

TEST(WatchdogProcess, ItEndsWhenTheRuntimeFolderGoes)
{
    WatchdogWorld world;
    const pid_t first = world.startApplication();
    const pid_t watchdog = world.startWatchdog();
    endProcess(first, SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return world.starts().size() == 2; }, 3000));
    endProcess(world.starts().back().pid, SIGTERM);
    ASSERT_TRUE(QDir(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/com.kelmar.clipboard")).removeRecursively());
    const auto handle = ProcessHandle::open(watchdog);
    EXPECT_TRUE(!handle || handle->waitForEnd(std::chrono::seconds(5))) << "the watchdog outlived its session";
}

TEST(WatchdogProcess, OnlyOneRunsPerUser)
{
    WatchdogWorld world;
    const pid_t first = world.startApplication();
    world.startWatchdog();
    const ProgramRun second = runProgram(world.watchdogProgram(), {}, {}, 10'000);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_FALSE(second.crashed);
    endProcess(first, SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return world.starts().size() == 2; }, 3000));
    EXPECT_TRUE(noMoreStartsThan(world, 2)) << "a second watchdog reopened it too";
    EXPECT_EQ(world.starts().size(), 2u);
}

// An update installer ends the application with signals and reopens it itself: the
// watchdog keeps out of the way while the installer holds its lock, and afterwards reopens
// only when no instance runs. An installer that dies without reopening it (the lock goes
// with it) is made up for, whether or not it left its journal: the application finishes
// or undoes the exchange as it starts.
void installerDiesAfterEndingTheApplication(bool journalLeft)
{
    WatchdogWorld world;
    const pid_t first = world.startApplication();
    world.startWatchdog();

    std::optional<FileLock> installer;
    {
        auto lock = FileLock::lockCreating(updateExchangeLockPath(world.bundle()));
        ASSERT_TRUE(lock);
        installer.emplace(std::move(*lock));
    }
    endProcess(first, SIGTERM); // the installer's termination request
    EXPECT_EQ(world.intentionalQuit(), false) << "the update's exit was taken for a complete quit";
    if (journalLeft) {
        ASSERT_TRUE(writeFileAtomically(updateExchangeJournalPath(world.bundle()), "{}"));
    }
    EXPECT_TRUE(noMoreStartsThan(world, 1)) << "reopened while the installer held its lock";
    EXPECT_EQ(world.starts().size(), 1u);

    installer.reset(); // the installer dies
    ASSERT_TRUE(waitUntil([&] { return world.starts().size() == 2; }, 3000)) << "not reopened after the installer died";
    EXPECT_EQ(world.starts().back().arguments, backgroundOnly);
}

TEST(WatchdogProcess, AnInstallerThatDiesAfterEndingTheApplicationIsMadeUpFor)
{
    installerDiesAfterEndingTheApplication(false);
}

TEST(WatchdogProcess, AnInstallerThatDiesLeavingItsJournalIsMadeUpFor)
{
    installerDiesAfterEndingTheApplication(true);
}

TEST(WatchdogProcess, AfterAnUpdateExactlyTheNewInstanceRuns)
{
    WatchdogWorld world;
    const pid_t old = world.startApplication();
    world.startWatchdog();

    std::optional<FileLock> installer;
    {
        auto lock = FileLock::lockCreating(updateExchangeLockPath(world.bundle()));
        ASSERT_TRUE(lock);
        installer.emplace(std::move(*lock));
    }
    endProcess(old, SIGKILL);
    EXPECT_TRUE(noMoreStartsThan(world, 1)) << "reopened while the installer held its lock";
    EXPECT_EQ(world.starts().size(), 1u);

    // The installer reopens the new build itself, then lets go of its lock.
    const pid_t updated = world.startApplication();
    ASSERT_TRUE(waitUntil([&] { return world.watchdogWatches(updated); }, 10'000)) << "the new build is not watched";
    installer.reset();
    EXPECT_TRUE(noMoreStartsThan(world, 2)) << "reopened beside the new build";
    EXPECT_EQ(world.starts().size(), 2u);
    EXPECT_EQ(world.runningInstance(), updated);

    // And the new instance is the one watched.
    endProcess(updated, SIGKILL);
    EXPECT_TRUE(waitUntil([&] { return world.starts().size() == 3; }, 3000));
}

TEST(WatchdogProcess, ACrashLoopIsReopenedLessAndLessOften)
{
    WatchdogWorld world;
    qputenv("KELMAR_FAKE_APP_BEHAVIOUR", "crash");
    world.startWatchdog();
    ASSERT_TRUE(waitUntil([&] { return world.starts().size() >= 7; }, 60000))
        << "only " << world.starts().size() << " starts";
    const auto starts = world.starts();
    const auto crashes = world.crashes();
    ASSERT_GE(crashes.size(), 6u);
    // The watchdog's wait after each crash: from the moment the instance killed itself to
    // the moment the watchdog made the next one's process, so a slow start of the program
    // on a busy machine does not count.
    // The kernel keeps a process's start in clock ticks (10 ms): the crash is taken to the
    // start of its tick too, or a start made exactly on time could seem a few ms early.
    const qint64 tick = 1000 / ::sysconf(_SC_CLK_TCK);
    std::vector<qint64> waits;
    for (size_t i = 1; i < 7; ++i)
        waits.push_back(starts[i].madeAtMillisecondsSinceBoot - crashes[i - 1] / tick * tick);
    // Five reopenings at the normal pace (1.25 s), then the wait doubles: 2.5 s, 5 s, …
    // A busy machine delays the watchdog's own look at the crash, so the normal waits are
    // only held below the doubled-twice one here (the pace itself has a unit test).
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_GE(waits[i], 1200) << "wait " << i;
        EXPECT_LT(waits[i], 5000) << "wait " << i;
    }
    EXPECT_GE(waits[4], 2500);
    EXPECT_GE(waits[5], 5000);
}

} // namespace
} // namespace kelmar::testing
