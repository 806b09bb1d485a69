/*
 * Tests ClipboardLaunchPreferences::apply, which writes or sets aside an autostart desktop entry
 * and starts or stops a watchdog through a LaunchAgentControl. The fixture passes apply an
 * Environment of the standard defaults, a recording agent, an application folder under the test
 * home, a build version and the autostart folder. The returned status text is checked together
 * with the agent calls made, the entry file's contents, the folder listing and the stored version
 * key. apply remembers the configuration it last applied within the process, and
 * forgetAppliedConfiguration() clears that to simulate a fresh launch.
 */
#include "settings/clipboard_launch_preferences.h"

#include "platform/desktop_entry.h"
#include "platform/durable_file.h"
#include "platform/launch_agent.h"
#include "platform/paths.h"
#include "platform/user_defaults.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

namespace kelmar {
namespace {

using Prefs = ClipboardLaunchPreferences;

// Records each operation on the agent and answers as told.
class RecordingAgentControl final : public LaunchAgentControl {
public:
    // Stands for the query of whether the entry is loaded. The answer is set by each test.
    bool print(const QString& entryPath) override
    {
        calls.push_back(QStringLiteral("print ") + entryPath);
        return printAnswer;
    }
    // Stopping answers notRunning unless a test says otherwise.
    Stop bootout(const QString& entryPath) override
    {
        calls.push_back(QStringLiteral("bootout ") + entryPath);
        return bootoutAnswer;
    }
    // Starting succeeds unless a test says otherwise.
    Start bootstrap(const QString& entryPath) override
    {
        calls.push_back(QStringLiteral("bootstrap ") + entryPath);
        return bootstrapAnswer;
    }

    std::vector<QString> calls;
    bool printAnswer = false;
    Stop bootoutAnswer = Stop::notRunning;
    Start bootstrapAnswer = Start::running;
};

class LaunchPreferencesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears the in-process memory of the last applied configuration so one test's apply
        // cannot make the next skip work. Onboarding is marked complete because apply does nothing
        // before it.
        Prefs::forgetAppliedConfiguration();
        defaults().setBool(QStringLiteral("clipboard.onboarding.completed"), true);
    }

    static UserDefaults& defaults() { return UserDefaults::standard(); }
    QString agentsFolder() const { return configDirectory() + QStringLiteral("/autostart"); }
    QString entryPath() const { return agentsFolder() + QStringLiteral("/com.kelmar.clipboard.user-startup.desktop"); }

    // An application folder below the test home with its watchdog program in place.
    static QString madeBundle(const QString& below)
    {
        const QString bundle = QDir::homePath() + below;
        const QString program = bundle + QLatin1Char('/') + QLatin1String(Prefs::watchdogRelativePath);
        EXPECT_TRUE(QDir().mkpath(QFileInfo(program).path()));
        QFile file(program);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return bundle;
    }
    // Each call re-creates the same folder; mkpath succeeds on an existing path and opening
    // WriteOnly truncates the file.
    static QString defaultBundle() { return madeBundle(QStringLiteral("/opt/Kelmar Clipboard.app")); }

    // An empty bundle means the default one, and the default build version is "7".
    Prefs::Environment environment(const QString& bundle = {}, const QString& version = QStringLiteral("7"))
    {
        return {defaults(), agent, bundle.isEmpty() ? defaultBundle() : bundle, version, agentsFolder()};
    }
    QString apply(const QString& bundle = {})
    {
        return Prefs::apply(environment(bundle));
    }
    // The program the written entry starts, read back the way a desktop reads it.
    QString entryProgram() const
    {
        // Returns an empty string when the entry is missing or does not parse, so a comparison
        // then simply fails.
        const auto bytes = readWholeFile(entryPath());
        if (!bytes)
            return {};
        const auto entry = DesktopEntry::parse(*bytes, QStringLiteral("x.desktop"), QString());
        return entry ? entry->program : QString();
    }
    QStringList agentsFolderEntries() const
    {
        // Hidden and system files are listed too, sorted by name, so counts include every
        // set-aside file.
        return QDir(agentsFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    std::vector<QString> verbs() const
    {
        // Keeps only the first word of each recorded call, dropping the entry path.
        std::vector<QString> names;
        for (const QString& call : agent.calls)
            names.push_back(call.section(u' ', 0, 0));
        return names;
    }

    RecordingAgentControl agent;
};

// The watchdog's location below an application folder, which the written entry is expected to
// start.
const QString watchdogOf = QStringLiteral(
    "/Contents/Library/LoginItems/Kelmar Clipboard Watchdog.app/Contents/MacOS/KelmarClipboardWatchdog");

TEST_F(LaunchPreferencesTest, UntilTheFirstRunGuideIsFinishedNothingIsTouched)
{
    // With onboarding unfinished, apply must refuse for both switch values without touching the
    // agent, the folder or the version key.
    defaults().setBool(QStringLiteral("clipboard.onboarding.completed"), false);
    for (const bool enabled : {true, false}) {
        defaults().setBool(QStringLiteral("clipboard.launchAtLogin"), enabled);
        EXPECT_EQ(apply(), QStringLiteral("Finish first-run setup before enabling automatic launch."));
    }
    EXPECT_TRUE(agent.calls.empty());
    EXPECT_FALSE(QFileInfo::exists(agentsFolder()));
    EXPECT_FALSE(defaults().contains(QStringLiteral("clipboard.userStartup.version")));
}

TEST_F(LaunchPreferencesTest, EnablingWritesTheEntryStartsTheWatchdogAndASecondCallRunsNothing)
{
    EXPECT_EQ(apply(), QStringLiteral("The app opens at login and returns to the system tray after a forced quit."));
    EXPECT_EQ(entryProgram(), defaultBundle() + watchdogOf);
    // A first apply stops any old watchdog before starting the new one, then records the build
    // version.
    EXPECT_EQ(agent.calls, (std::vector<QString>{QStringLiteral("bootout ") + entryPath(), QStringLiteral("bootstrap ") + entryPath()}));
    EXPECT_EQ(defaults().stringValue(QStringLiteral("clipboard.userStartup.version")), QStringLiteral("7"));

    // A second apply in the same process finds the configuration unchanged and makes no agent
    // call, leaving the file byte-for-byte the same.
    const QByteArray written = *readWholeFile(entryPath());
    agent.calls.clear();
    EXPECT_EQ(apply(), Prefs::onText);
    EXPECT_TRUE(agent.calls.empty());
    EXPECT_EQ(*readWholeFile(entryPath()), written);
}

TEST_F(LaunchPreferencesTest, ACurrentAgentIsOnlyAskedAbout)
{
    ASSERT_EQ(apply(), Prefs::onText);
    // After forgetting, apply only queries the agent; a loaded agent needs nothing more.
    Prefs::forgetAppliedConfiguration(); // the next launch of the same build
    agent.calls.clear();
    agent.printAnswer = true;
    EXPECT_EQ(apply(), Prefs::onText);
    EXPECT_EQ(verbs(), (std::vector<QString>{QStringLiteral("print")}));

    // Not loaded any more (the watchdog was killed): started again.
    Prefs::forgetAppliedConfiguration();
    agent.calls.clear();
    agent.printAnswer = false;
    EXPECT_EQ(apply(), Prefs::onText);
    // When the query says the agent is not loaded, it is stopped and started again.
    EXPECT_EQ(verbs(), (std::vector<QString>{QStringLiteral("print"), QStringLiteral("bootout"), QStringLiteral("bootstrap")}));
}

TEST_F(LaunchPreferencesTest, ANewBuildRestartsTheWatchdog)
{
    ASSERT_EQ(apply(), Prefs::onText);
    agent.calls.clear();
    agent.printAnswer = true;
    // A new version restarts without querying first, even though the agent reports loaded, and the
    // stored version moves to "8".
    EXPECT_EQ(Prefs::apply(environment({}, QStringLiteral("8"))), Prefs::onText);
    EXPECT_EQ(verbs(), (std::vector<QString>{QStringLiteral("bootout"), QStringLiteral("bootstrap")}));
    EXPECT_EQ(defaults().stringValue(QStringLiteral("clipboard.userStartup.version")), QStringLiteral("8"));
}

TEST_F(LaunchPreferencesTest, AMovedFolderRewritesTheEntryAndReplacesTheRunningWatchdog)
{
    ASSERT_EQ(apply(), Prefs::onText);
    agent.calls.clear();
    // The running watchdog belongs to the old folder, so it is replaced and the entry rewritten to
    // the new path.
    agent.printAnswer = true; // the old watchdog still runs
    const QString moved = madeBundle(QStringLiteral("/Apps/Kelmar Clipboard.app"));
    EXPECT_EQ(apply(moved), Prefs::onText);
    EXPECT_EQ(entryProgram(), moved + watchdogOf);
    EXPECT_EQ(verbs(), (std::vector<QString>{QStringLiteral("bootout"), QStringLiteral("bootstrap")}));
}

TEST_F(LaunchPreferencesTest, DisablingStopsTheWatchdogAndMovesTheEntryAside)
{
    ASSERT_EQ(apply(), Prefs::onText);
    defaults().setBool(QStringLiteral("clipboard.launchAtLogin"), false);
    agent.calls.clear();
    // Disabling only stops the watchdog and renames the entry to the set-aside prefix followed by
    // 36 more characters. The version key keeps the last enabled build.
    agent.bootoutAnswer = LaunchAgentControl::Stop::stopped;
    EXPECT_EQ(apply(), QStringLiteral("Automatic launch and recovery after a forced quit are off."));
    EXPECT_EQ(verbs(), (std::vector<QString>{QStringLiteral("bootout")}));
    const QStringList files = agentsFolderEntries();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].startsWith(QStringLiteral("com.kelmar.clipboard.user-startup.disabled-"))) << files[0].toStdString();
    EXPECT_EQ(files[0].size(), QStringLiteral("com.kelmar.clipboard.user-startup.disabled-").size() + 36);
    EXPECT_EQ(defaults().stringValue(QStringLiteral("clipboard.userStartup.version")), QStringLiteral("7"));

    // On again: the set-aside file stays, a new entry is written and the watchdog started.
    defaults().setBool(QStringLiteral("clipboard.launchAtLogin"), true);
    agent.calls.clear();
    EXPECT_EQ(apply(), Prefs::onText);
    EXPECT_EQ(verbs(), (std::vector<QString>{QStringLiteral("bootout"), QStringLiteral("bootstrap")}));
    // The set-aside file from disabling and the new entry both remain.
    EXPECT_EQ(agentsFolderEntries().size(), 2);
}

// Turning the switch off and on again keeps one set-aside entry, the latest; files that
// only look alike are not ours and stay.
TEST_F(LaunchPreferencesTest, RepeatedDisablingKeepsOnlyTheLatestSetAsideEntry)
{
    ASSERT_TRUE(QDir().mkpath(agentsFolder()));
    // These names share the prefix but are not apply's own set-aside files, so they must survive
    // every round.
    const QStringList notOurs = {QStringLiteral("com.kelmar.clipboard.user-startup.disabled-notes"),
                                 QStringLiteral("com.kelmar.clipboard.user-startup.disabled-0000")};
    for (const QString& name : notOurs)
        ASSERT_TRUE(writeFileAtomically(agentsFolder() + QLatin1Char('/') + name, "mine"));
    const QString prefix = QStringLiteral("com.kelmar.clipboard.user-startup.disabled-");
    const auto setAside = [&] {
        QStringList ours;
        for (const QString& name : agentsFolderEntries())
            if (name.startsWith(prefix) && !notOurs.contains(name))
                ours.append(name);
        return ours;
    };
    for (int round = 0; round < 3; ++round) {
        defaults().setBool(QStringLiteral("clipboard.launchAtLogin"), true);
        // Each round uses a different folder so each round's entry differs, letting the check tell
        // the latest set-aside copy from older ones.
        ASSERT_EQ(apply(madeBundle(QStringLiteral("/round%1/Kelmar Clipboard.app").arg(round))), Prefs::onText);
        const QByteArray entry = *readWholeFile(entryPath());
        defaults().setBool(QStringLiteral("clipboard.launchAtLogin"), false);
        ASSERT_EQ(apply(), Prefs::offText);
        const QStringList kept = setAside();
        // Exactly one of apply's set-aside files may remain after each disable, and its bytes must
        // match the entry written just before.
        ASSERT_EQ(kept.size(), 1) << "round " << round << ": " << kept.join(u' ').toStdString();
        const auto keptBytes = readWholeFile(agentsFolder() + QLatin1Char('/') + kept[0]);
        ASSERT_TRUE(keptBytes);
        EXPECT_EQ(*keptBytes, entry) << "not the latest entry";
    }
    for (const QString& name : notOurs)
        EXPECT_TRUE(QFileInfo::exists(agentsFolder() + QLatin1Char('/') + name)) << name.toStdString();
}

TEST_F(LaunchPreferencesTest, DisablingWithNoEntryOnlyStopsTheWatchdog)
{
    // With nothing written, disabling still stops any watchdog but creates no file.
    defaults().setBool(QStringLiteral("clipboard.launchAtLogin"), false);
    EXPECT_EQ(apply(), Prefs::offText);
    EXPECT_EQ(verbs(), (std::vector<QString>{QStringLiteral("bootout")}));
    EXPECT_TRUE(agentsFolderEntries().isEmpty());
}

// Failures name what went wrong, never claim on or off, and leave the next call to retry.
TEST_F(LaunchPreferencesTest, FailuresAreReportedAndRetried)
{
    struct Case {
        const char* name;
        bool enabled;
        LaunchAgentControl::Start start;
        LaunchAgentControl::Stop stop;
        QString expected;
    };
    const Case cases[] = {
        {"bootstrap failed", true, LaunchAgentControl::Start::failed, LaunchAgentControl::Stop::notRunning,
         QStringLiteral("Could not update automatic launch: the autostart entry could not be written.")},
        {"watchdog missing", true, LaunchAgentControl::Start::programMissing, LaunchAgentControl::Stop::notRunning,
         QStringLiteral("Could not update automatic launch: the watchdog program is missing from the application folder.")},
        {"watchdog would not stop", false, LaunchAgentControl::Start::running, LaunchAgentControl::Stop::stillRunning,
         QStringLiteral("Could not update automatic launch: the running watchdog did not stop.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prefs::forgetAppliedConfiguration();
        // The version key is removed first so its absence after a failure shows the failure was
        // not recorded as applied.
        defaults().remove(QStringLiteral("clipboard.userStartup.version"));
        defaults().setBool(QStringLiteral("clipboard.launchAtLogin"), c.enabled);
        agent.bootstrapAnswer = c.start;
        agent.bootoutAnswer = c.stop;
        EXPECT_EQ(apply(), c.expected);
        EXPECT_FALSE(defaults().contains(QStringLiteral("clipboard.userStartup.version")));
        agent.calls.clear();
        // The same call repeated must report the same failure and reach the agent again, rather
        // than reuse a remembered result.
        EXPECT_EQ(apply(), c.expected);
        EXPECT_FALSE(agent.calls.empty()); // retried, not remembered
    }
}

TEST_F(LaunchPreferencesTest, APathWithControlCharactersIsRefused)
{
    // A newline in the folder path is refused before any agent call or file write.
    EXPECT_EQ(apply(QStringLiteral("/tmp/evil\nExec=/bin/sh.app")),
              QStringLiteral("Could not update automatic launch: the application folder's path contains control characters."));
    EXPECT_TRUE(agent.calls.empty());
    EXPECT_FALSE(QFileInfo::exists(entryPath()));
}

TEST_F(LaunchPreferencesTest, AnApplicationFolderOthersCanChangeIsNotStartedAtLogin)
{
    ASSERT_EQ(apply(), Prefs::onText);
    const QByteArray earlier = *readWholeFile(entryPath());
    const struct {
        const char* why;
        const char* below;
        // Only the mode of the "Shared" folder changes between cases; the application folder stays
        // below it.
        mode_t mode; // of the folder "Shared" the application folder is in
        bool refused;
    } cases[] = {
        {"open to everyone", "/Shared/Kelmar Clipboard.app", 0777, true},
        {"open to the group", "/Shared/Kelmar Clipboard.app", 0775, true},
        {"sticky and open to everyone", "/Shared/Kelmar Clipboard.app", 01777, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Forgetting before each case makes apply check the folder again rather than reuse the
        // earlier result.
        Prefs::forgetAppliedConfiguration();
        const QString bundle = madeBundle(QString::fromLatin1(c.below));
        ASSERT_EQ(::chmod(QFile::encodeName(QDir::homePath() + QStringLiteral("/Shared")).constData(), c.mode), 0);
        agent.calls.clear();
        const QString status = apply(bundle);
        // Group or world write access on a folder above the application is refused, keeping the
        // previous entry and starting nothing. The sticky bit with world write is accepted.
        if (c.refused) {
            EXPECT_EQ(status, Prefs::changeableByOthersText);
            EXPECT_EQ(status, QStringLiteral("Could not update automatic launch: other users can change a folder on the application's path."));
            EXPECT_EQ(*readWholeFile(entryPath()), earlier) << "the login item stays as it was";
            EXPECT_FALSE(std::count(agent.calls.begin(), agent.calls.end(), QStringLiteral("bootstrap ") + entryPath()));
        } else {
            EXPECT_EQ(status, Prefs::onText);
            EXPECT_EQ(entryProgram(), bundle + watchdogOf);
        }
    }
}

TEST_F(LaunchPreferencesTest, AFolderWithAPercentSignIsStartedThroughALinkWithoutIt)
{
    const QString bundle = madeBundle(QStringLiteral("/100% sure/Kelmar Clipboard.app"));
    ASSERT_EQ(apply(bundle), Prefs::onText);
    const QString program = entryProgram();
    // The entry's program must contain no '%', and the link it names must point to the real
    // watchdog. Desktop entries escape a literal '%' as "%%", so no such escape should appear in
    // the file.
    EXPECT_FALSE(program.contains(QLatin1Char('%'))) << qPrintable(program);
    EXPECT_EQ(QFileInfo(program).symLinkTarget(), bundle + watchdogOf);
    EXPECT_FALSE(readWholeFile(entryPath())->contains("%%"));
}

TEST_F(LaunchPreferencesTest, OlderStartEntriesAreMovedAsideNotDeleted)
{
    ASSERT_TRUE(createPrivateFolder(agentsFolder()));
    const QString older = agentsFolder() + QStringLiteral("/com.kelmar.clipboard.watchdog.desktop");
    const QString unrelated = agentsFolder() + QStringLiteral("/org.example.Other.desktop");
    for (const QString& path : {older, unrelated})
        ASSERT_TRUE(writeFileAtomically(path, "[Desktop Entry]\n"));
    ASSERT_EQ(apply(), Prefs::onText);
    EXPECT_FALSE(QFileInfo::exists(older));
    EXPECT_TRUE(QFileInfo::exists(unrelated));
    // The older entry is renamed with a retired- prefix instead of being deleted, and the
    // unrelated one is left alone.
    const QStringList retired = agentsFolderEntries().filter(QStringLiteral("com.kelmar.clipboard.watchdog.retired-"));
    EXPECT_EQ(retired.size(), 1);
}

} // namespace
} // namespace kelmar
