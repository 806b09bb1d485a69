// The whole update of the real application on an X server (Xvfb): build 1 of the program in
// its signed application folder checks the fake release host, downloads and verifies build
// 2, hands it to the update installer inside its bundle and is ended by it; the installer
// exchanges the bundles and relaunches, and the relaunched program reports the outcome.
// Build 2 is the real program (it stays running), or a program that exits at once or
// crashes (the installer then restores build 1, which reports the rollback).
#include "support/application_home_folders.h"
#include "support/fake_release_host.h"
#include "support/private_x_server.h"
#include "support/qstring_printer.h"
#include "support/signing_fixtures.h"
#include "support/test_bundles.h"
#include "support/wait_until.h"
#include "support/zip_writer.h"

#include "platform/app_bundle.h"
#include "platform/file_digest.h"
#include "platform/update_exchange.h"
#include "platform/user_defaults.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>

#include <sys/stat.h>

namespace kelmar {
namespace {

using nlohmann::json;
using testing::TestSigningAuthority;

// The application folder this build assembled.
QString builtBundle()
{
    return testing::builtProgram(QStringLiteral("Kelmar Clipboard.app"));
}

void run(const QString& program, const QStringList& arguments)
{
    const testing::ProgramRun done = testing::runProgram(program, arguments);
    ASSERT_EQ(done.exitCode, 0) << program.toStdString() << ": " << done.standardError.toStdString();
}

// The built application folder with its programs stripped (the tests serve and unpack it),
// made once per process: each copy then costs the stripped size, not the built one (the
// sanitizer build's programs are a quarter of a gigabyte). It is kept beside the test
// program, since every test has a temporary folder of its own.
QString strippedBundle()
{
    static QTemporaryDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/stripped-bundle-XXXXXX"));
    static const QString bundle = [] {
        const QString path = folder.filePath(QStringLiteral("Kelmar Clipboard.app"));
        run(QStringLiteral("/bin/cp"), {QStringLiteral("-a"), builtBundle(), path});
        for (const QString& program : {QStringLiteral("/Contents/MacOS/KelmarClipboard"),
                                       QStringLiteral("/Contents/Helpers/KelmarUpdateInstaller/KelmarUpdateInstaller"),
                                       QStringLiteral("/Contents/Library/LoginItems/Kelmar Clipboard Watchdog.app/Contents/"
                                                      "MacOS/KelmarClipboardWatchdog")})
            run(QStringLiteral("/usr/bin/strip"), {path + program});
        return path;
    }();
    return bundle;
}

// A copy of the built application folder as version/build, its programs stripped, signed
// by the test authority.
void makeRealBuild(const QString& path, const QString& version, const QString& build)
{
    QDir().mkpath(QFileInfo(path).path());
    run(QStringLiteral("/bin/cp"), {QStringLiteral("-a"), strippedBundle(), path});
    QFile infoFile(path + QStringLiteral("/Contents/Info.json"));
    ASSERT_TRUE(infoFile.open(QIODevice::ReadOnly));
    json info = json::parse(infoFile.readAll().toStdString());
    infoFile.close();
    info["CFBundleShortVersionString"] = version.toStdString();
    info["CFBundleVersion"] = build.toStdString();
    ASSERT_TRUE(infoFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    infoFile.write(QByteArray::fromStdString(info.dump(2)));
    infoFile.close();
    testing::signTestBundle(path, TestSigningAuthority::shared().signer());
}

class UpdateEndToEnd : public ::testing::Test {
protected:
    QTemporaryDir home;
    testing::FakeReleaseHost host;
    // The programs run on an X server of their own: they never touch the clipboard or the
    // windows of tests running beside this one.
    testing::PrivateXServer display{1280, 800};
    QString applications = home.filePath(QStringLiteral("Applications"));
    QString app = applications + QStringLiteral("/Kelmar Clipboard.app");
    QString status = home.filePath(QStringLiteral("update-status.txt"));
    QString launches = home.filePath(QStringLiteral("launches.txt"));
    std::unique_ptr<QProcess> first;
    std::unique_ptr<QProcess> watchdog;
    // A point at which the update installer kills itself (test builds only); none when empty.
    QString installerCrashesAfter;

    void SetUp() override
    {
        ASSERT_TRUE(display.failure().isEmpty()) << display.failure().toStdString();
        testing::prepareApplicationHomeFolders(home.path());
        QDir().mkpath(applications);

        UserDefaults defaults(home.filePath(QStringLiteral(".config/com.kelmar.clipboard/defaults.json")));
        defaults.setString(QStringLiteral("kelmar.updates.releaseHost"), host.hostSetting());
        defaults.setBool(QStringLiteral("kelmar.updates.automatic"), true);
        defaults.setBool(QStringLiteral("clipboard.launchAtLogin"), false); // no watchdog started by the program itself
    }

    void TearDown() override
    {
        if (watchdog) {
            watchdog->kill();
            watchdog->waitForFinished(5'000);
        }
        testing::killProcessesRunningFrom(applications);
        if (first)
            first->waitForFinished(5'000);
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment =
            testing::applicationHomeEnvironment(home.path(), display.display());
        environment.insert(QStringLiteral("KELMAR_TEST_UPDATE_STATUS_FILE"), status);
        environment.insert(QStringLiteral("KELMAR_TEST_INSTALL_OFFERED_UPDATE"), QStringLiteral("1"));
        environment.insert(QStringLiteral("KELMAR_TEST_LAUNCH_LOG"), launches);
        return environment;
    }

    // Publishes build 2 (made by `make`) as an archive on the release host.
    void publishBuild2(const std::function<void(const QString& path)>& make)
    {
        const QString bundle = home.filePath(QStringLiteral("build2/Kelmar Clipboard.app"));
        make(bundle);
        const QString zip = home.filePath(QStringLiteral("Kelmar-2.zip"));
        testing::writeZip(zip, testing::entriesOfFolder(bundle));
        QDir(home.filePath(QStringLiteral("build2"))).removeRecursively();
        QFile file(zip);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray archive = file.readAll();
        host.serve(QStringLiteral("/tools/Kelmar-2.zip"), archive);
        const json entry = {{"applicationID", "com.kelmar.clipboard"},
                            {"version", "2"},
                            {"build", "2"},
                            {"minimumMacOSVersion", "1"},
                            {"architectures", {"arm64", "x86_64"}},
                            {"downloadURL", host.url(QStringLiteral("/tools/Kelmar-2.zip")).toString().toStdString()},
                            {"fileSize", archive.size()},
                            {"sha256", QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex().toStdString()},
                            {"distributionStatus", "published"},
                            {"codeSigning", {{"teamID", "ABCDE12345"}, {"notarized", true}}}};
        const json catalog = {{"schemaVersion", 1}, {"applications", json::array({entry})}};
        host.serve(QStringLiteral("/modular-releases.json"), QByteArray::fromStdString(catalog.dump()));
    }

    // Starts build 1 and then its relaunch watchdog, and waits for the status line of the
    // program that runs at the end.
    QString updateAndWaitForOutcome()
    {
        first = std::make_unique<QProcess>();
        first->setProcessChannelMode(QProcess::ForwardedChannels);
        // The installer it starts runs with its environment; the watchdog and what it
        // reopens do not.
        QProcessEnvironment firstEnvironment = environment();
        if (!installerCrashesAfter.isEmpty())
            firstEnvironment.insert(QStringLiteral("KELMAR_INSTALLER_CRASH_AFTER"), installerCrashesAfter);
        first->setProcessEnvironment(firstEnvironment);
        first->start(app + QStringLiteral("/Contents/MacOS/KelmarClipboard"), QStringList());
        EXPECT_TRUE(first->waitForStarted(10'000));
        // The watchdog starts once build 1 runs (started alone, it would open the program itself).
        EXPECT_TRUE(testing::waitUntil([this] { return QFileInfo(launches).size() > 0; }, 30'000)) << "build 1 did not start";
        watchdog = std::make_unique<QProcess>();
        watchdog->setProcessEnvironment(environment());
        watchdog->setProcessChannelMode(QProcess::ForwardedChannels);
        watchdog->start(app + QStringLiteral("/Contents/Library/LoginItems/Kelmar Clipboard Watchdog.app/Contents/MacOS/"
                                             "KelmarClipboardWatchdog"));
        EXPECT_TRUE(watchdog->waitForStarted(10'000));
        // Build 1 writes an empty status once its start-up is done; the relaunched program
        // writes the outcome. The event loop runs meanwhile: the release host lives here.
        QString text;
        const bool reported = testing::waitUntil(
            [&] {
                QFile file(status);
                text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
                return !text.isEmpty();
            },
            180'000);
        return reported ? text : QStringLiteral("(no outcome within three minutes)");
    }

    // The starts of the program after the first: the relaunch by the installer, and any
    // reopening by the watchdog (which passes the background switch).
    QStringList laterLaunches() const
    {
        QFile file(launches);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (!lines.isEmpty())
            lines.removeFirst();
        return lines;
    }
    void expectOneRelaunchByTheInstaller()
    {
        // Nothing shows that the watchdog's reopening delay (1.25 s) has passed: a reopening
        // is watched for twice as long and more.
        constexpr auto pastTheReopeningDelay = std::chrono::milliseconds(3'000);
        EXPECT_TRUE(testing::nothingHappensWithin([this] { return laterLaunches().size() > 1; }, pastTheReopeningDelay))
            << "the program was opened again";
        const QStringList later = laterLaunches();
        QFile all(launches);
        all.open(QIODevice::ReadOnly);
        ASSERT_EQ(later.size(), 1) << all.readAll().toStdString() << " first: " << first->processId();
        EXPECT_FALSE(later.first().contains(QStringLiteral("--clipboard-background-launch"))) << "reopened by the watchdog";
        EXPECT_EQ(watchdog->state(), QProcess::Running);
    }
};

TEST_F(UpdateEndToEnd, Build2StaysRunningAndReportsTheCompletedUpdate)
{
    makeRealBuild(app, QStringLiteral("1"), QStringLiteral("1"));
    publishBuild2([](const QString& path) { makeRealBuild(path, QStringLiteral("2"), QStringLiteral("2")); });

    EXPECT_EQ(updateAndWaitForOutcome(), QStringLiteral("Update complete. Running version 2."));
    EXPECT_EQ(AppBundle::open(app)->shortVersion(), QStringLiteral("2"));
    EXPECT_FALSE(QFileInfo::exists(updateExchangeJournalPath(app)));
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral(".local/share/Kelmar/host-update-receipt.json"))));
    expectOneRelaunchByTheInstaller();
    EXPECT_EQ(testing::processesRunningFrom(app).size(), 1) << "build 2 keeps running, alone";
}

// The installer dies right after it ended build 1, before anything was exchanged. Being
// ended by the installer was no complete quit, so the watchdog reopens build 1 in the
// background, which tells what became of the update.
TEST_F(UpdateEndToEnd, AnInstallerThatDiesAfterEndingTheProgramIsMadeUpForByTheWatchdog)
{
    makeRealBuild(app, QStringLiteral("1"), QStringLiteral("1"));
    publishBuild2([](const QString& path) { makeRealBuild(path, QStringLiteral("2"), QStringLiteral("2")); });
    installerCrashesAfter = QStringLiteral("application-ended");

    EXPECT_EQ(updateAndWaitForOutcome(), QStringLiteral("The update did not complete. Version 1 was restored."));
    const QStringList later = laterLaunches();
    ASSERT_EQ(later.size(), 1) << later.join(u'|').toStdString();
    EXPECT_TRUE(later.first().endsWith(QStringLiteral(" --clipboard-background-launch"))) << "not reopened by the watchdog";
    EXPECT_EQ(UserDefaults(home.filePath(QStringLiteral(".config/com.kelmar.clipboard/defaults.json")))
                  .boolValue(QStringLiteral("clipboard.watchdog.intentionalQuit")),
              std::optional<bool>(false));
    EXPECT_EQ(AppBundle::open(app)->shortVersion(), QStringLiteral("1"));
    EXPECT_FALSE(QFileInfo::exists(updateExchangeJournalPath(app)));
    EXPECT_EQ(testing::processesRunningFrom(app).size(), 2) << "build 1 and its watchdog";
}

// A build 2 that does not stay running (it crashes, or exits at once): the installer
// restores build 1 and relaunches it.
class UpdateRollbackEndToEnd : public UpdateEndToEnd, public ::testing::WithParamInterface<const char*> {};

TEST_P(UpdateRollbackEndToEnd, ABuild2ThatDoesNotStayRunningIsRolledBack)
{
    const char* behaviour = GetParam();
    {
        makeRealBuild(app, QStringLiteral("1"), QStringLiteral("1"));
        publishBuild2([behaviour](const QString& path) {
            testing::TestBundleContents contents;
            contents.version = QStringLiteral("2");
            contents.build = QStringLiteral("2");
            contents.realProgram = true;
            contents.behaviour = QString::fromLatin1(behaviour);
            testing::makeTestBundle(path, contents);
            testing::signTestBundle(path, TestSigningAuthority::shared().signer());
        });

        EXPECT_EQ(updateAndWaitForOutcome(), QStringLiteral("The update did not complete. Version 1 was restored."));
        expectOneRelaunchByTheInstaller();
        EXPECT_EQ(AppBundle::open(app)->shortVersion(), QStringLiteral("1"));
        EXPECT_FALSE(QFileInfo::exists(updateExchangeJournalPath(app)));
        EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral(".local/share/Kelmar/host-update-receipt.json"))));
    }
}

INSTANTIATE_TEST_SUITE_P(Build2, UpdateRollbackEndToEnd, ::testing::Values("crash", "exit-soon"));

} // namespace
} // namespace kelmar
