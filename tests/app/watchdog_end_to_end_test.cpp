// The built application folder with launch at login on: the application starts the
// watchdog from its own folder, and the watchdog reopens it after it was killed (the
// reopened program's log reaching the journal or its log file) but not after a complete
// quit. A damaged settings file that the watchdog keeps aside is told by the program.
#include "desktop_session.h"

#include "platform/lock_holder.h"
#include "platform/process_handle.h"
#include "support/signal_handlers.h"
#include "support/test_bundles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>

namespace kelmar {
namespace {

using testing::ApplicationHome;
using testing::DesktopSession;
using testing::waitUntil;

QStringList commandLine(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    QStringList words;
    for (const QByteArray& word : bytes.split('\0'))
        words << QString::fromLocal8Bit(word);
    return words;
}

// Ends what runs on after the test, whatever happened: every program of the application
// folder that runs with this test's runtime folder (also a watchdog that an ending
// instance was still starting), the watchdog first so it does not reopen the application.
struct EndWhatRuns {
    QString homeFolder;
    ~EndWhatRuns()
    {
        const QByteArray mine = "XDG_RUNTIME_DIR=" + QFile::encodeName(homeFolder) + "/run";
        // Rounds until one finds nothing: an instance that was ending may have started one more.
        const auto endRound = [&mine] {
            QList<pid_t> ours;
            for (const pid_t pid : testing::processesRunningFrom(testing::applicationBundle())) {
                QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
                if (environment.open(QIODevice::ReadOnly) && environment.readAll().split('\0').contains(mine))
                    ours.append(pid);
            }
            // Watchdogs first.
            std::stable_sort(ours.begin(), ours.end(), [](pid_t a, pid_t b) {
                const auto watchdog = [](pid_t pid) {
                    const auto path = processExecutablePath(pid);
                    return path && path->endsWith(QStringLiteral("KelmarClipboardWatchdog"));
                };
                return watchdog(a) && !watchdog(b);
            });
            for (const pid_t pid : ours) {
                if (const auto handle = ProcessHandle::open(pid)) {
                    (void)handle->sendSignal(SIGKILL);
                    (void)handle->waitForEnd(std::chrono::seconds(5));
                }
            }
            return ours.isEmpty();
        };
        (void)waitUntil(endRound, 15000);
    }
};

TEST(WatchdogEndToEnd, TheApplicationStartsItsWatchdogWhichReopensItAfterAKillButNotAfterAQuit)
{
    ASSERT_TRUE(QFileInfo(testing::applicationProgram()).isExecutable()) << "build the application folder first";
    DesktopSession session;
    ASSERT_TRUE(session.failure().isEmpty()) << qPrintable(session.failure());
    ApplicationHome home;
    home.storeBool(QStringLiteral("clipboard.onboarding.completed"), true);
    home.storeBool(testing::launchAtLoginKey, true);
    const QString runtime = home.path() + QStringLiteral("/run/com.kelmar.clipboard");
    const EndWhatRuns cleanup{home.path()};
    const auto watchdog = [&] { return exclusiveLockHolder(runtime + QStringLiteral("/com.kelmar.clipboard.user-startup.lock")); };
    const auto instance = [&] { return exclusiveLockHolder(runtime + QStringLiteral("/instance.lock")); };

    QProcess* app = home.start(session, {testing::backgroundLaunchArgument});
    ASSERT_TRUE(home.waitForLaunch(app));
    // Launch at login has finished once it stored the build it started the watchdog for; an
    // application ended before that starts the watchdog anew at its next launch.
    const auto startedFor = [&] {
        QFile file(home.path() + QStringLiteral("/.config/com.kelmar.clipboard/defaults.json"));
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("\"clipboard.userStartup.version\"");
    };
    ASSERT_TRUE(waitUntil([&] { return watchdog().has_value() && startedFor(); }, 30000)) << "the application started no watchdog";
    const auto watchdogProgram = processExecutablePath(*watchdog());
    ASSERT_TRUE(watchdogProgram);
    EXPECT_EQ(*watchdogProgram, QFileInfo(testing::applicationBundle() + QStringLiteral(
                                              "/Contents/Library/LoginItems/Kelmar Clipboard Watchdog.app/Contents/"
                                              "MacOS/KelmarClipboardWatchdog"))
                                    .canonicalFilePath());
    EXPECT_TRUE(QFileInfo::exists(home.path() + QStringLiteral("/.config/autostart/com.kelmar.clipboard.user-startup.desktop")));

    const auto first = static_cast<pid_t>(app->processId());
    ::kill(first, SIGKILL);
    ASSERT_TRUE(app->waitForFinished(5000));
    // The watchdog waits 1.25 s before it reopens; the rest is the start of a (possibly
    // sanitizer-built) program on a loaded machine.
    ASSERT_TRUE(waitUntil([&] { return instance().has_value() && *instance() != first; }, 20000)) << "not reopened within 20 s";
    const QStringList reopened = commandLine(*instance());
    ASSERT_EQ(reopened.size(), 2);
    EXPECT_EQ(QFileInfo(reopened[0]).canonicalFilePath(), QFileInfo(testing::applicationProgram()).canonicalFilePath());
    EXPECT_EQ(reopened[1], testing::backgroundLaunchArgument);

    // Started by the watchdog, with nowhere to print, the program's log still reaches the
    // journal (where the session has one) or its log file, and so does the watchdog's.
    const pid_t reopenedPid = *instance();
    const QByteArray started = "KelmarClipboard[" + QByteArray::number(reopenedPid)
        + "] info kelmar.app: Kelmar Clipboard started in the background.";
    const QByteArray reopening = "info kelmar.watchdog: reopened the application, which had ended without a complete quit; "
                                 "process "
        + QByteArray::number(reopenedPid);
    if (QFileInfo::exists(QStringLiteral("/run/systemd/journal/socket"))) {
        const auto journal = [](const QStringList& match) {
            QProcess query;
            query.start(QStringLiteral("journalctl"), QStringList{QStringLiteral("-o"), QStringLiteral("cat")} + match);
            return query.waitForFinished(10000) ? query.readAllStandardOutput() : QByteArray();
        };
        EXPECT_TRUE(waitUntil([&] {
            return journal({QStringLiteral("_PID=%1").arg(reopenedPid), QStringLiteral("QT_CATEGORY=kelmar.app")})
                .contains("Kelmar Clipboard started in the background.");
        }, 20000)) << "the program's start is not in the journal";
    } else {
        const QString log = home.path() + QStringLiteral("/.local/state/kelmar-clipboard/kelmar-clipboard.log");
        const auto logged = [&](const QByteArray& line) {
            QFile file(log);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains(line);
        };
        EXPECT_TRUE(waitUntil([&] { return logged(started); }, 20000)) << "the program's start is not in " << log.toStdString();
        EXPECT_TRUE(logged(reopening)) << "the watchdog's reopening is not in the log";
        EXPECT_EQ(QFileInfo(log).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions())
            << "others may read the log";
    }

    // A termination signal is a complete quit: the watchdog leaves it closed.
    const auto second = ProcessHandle::open(*instance());
    ASSERT_TRUE(second);
    // Until the program handles the signal, it would simply die of it (which is no quit).
    ASSERT_TRUE(waitUntil([&] { return testing::catchesSignal(second->pid(), SIGTERM); }, 30000));
    ASSERT_TRUE(second->sendSignal(SIGTERM));
    ASSERT_TRUE(second->waitForEnd(std::chrono::seconds(30)));
    EXPECT_EQ(home.storedBool(testing::intentionalQuitKey), true);
    // The watchdog reopens 1.25 s after an exit; nothing in it shows it decided not to.
    constexpr auto pastTheReopeningDelay = std::chrono::milliseconds(3000);
    EXPECT_TRUE(testing::nothingHappensWithin([&] { return instance().has_value(); }, pastTheReopeningDelay))
        << "reopened after a complete quit";
    EXPECT_FALSE(instance().has_value()) << "reopened after a complete quit";
    ASSERT_TRUE(watchdog().has_value());

    // The settings file is damaged, and the watchdog finds it first: starting (at the next
    // login), it clears its flag, which keeps the file aside, and only then opens the
    // application, which reads a fresh file. The program tells the user all the same.
    const auto running = ProcessHandle::open(*watchdog());
    ASSERT_TRUE(running && running->sendSignal(SIGTERM) && running->waitForEnd(std::chrono::seconds(10)));
    const QString settingsFolder = home.path() + QStringLiteral("/.config/com.kelmar.clipboard");
    {
        QFile settings(settingsFolder + QStringLiteral("/defaults.json"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write("{\"clipboard.onboarding.completed\": tr");
    }
    QProcess login;
    login.setProgram(*watchdogProgram);
    login.setProcessEnvironment(home.environment(session));
    ASSERT_TRUE(login.startDetached());
    ASSERT_TRUE(waitUntil([&] { return instance().has_value(); }, 30000)) << "the watchdog did not open the application";
    const pid_t told = *instance();
    EXPECT_EQ(QDir(settingsFolder).entryList({QStringLiteral("defaults.json.unreadable-*")}, QDir::Files).size(), 1);
    EXPECT_TRUE(waitUntil([&] {
        return home.logged(told, "The settings file could not be read; it was kept aside and the defaults apply.");
    }, 20000)) << "the program did not log the damaged settings";
    EXPECT_TRUE(waitUntil([&] { return home.storedBool(QStringLiteral("clipboard.settingsResetNotice")) == true; }, 10000))
        << "the program left no notice for the guide";
}

} // namespace
} // namespace kelmar
