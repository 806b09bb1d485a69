/*
 * Drives the built update installer end to end inside an InstallerWorld. The world installs the
 * application, starts it and writes an update archive; the installer is then run with arguments,
 * and the test checks its status, its one error line, the bundles left in the applications folder,
 * the journal and leftover staging folders. Parameterized suites cover relaunch failures that must
 * restore the previous build, and refusals that must leave the running application and the disk
 * untouched. Another suite stops the installer after each step through an environment variable and
 * then checks that a recovery run ends with one trusted build in place.
 */
#include "installer_world.h"

#include "installer/update_transaction.h"
#include "platform/file_digest.h"
#include "platform/paths.h"
#include "platform/process_handle.h"

#include "support/zip_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include "support/test_files.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

using namespace kelmar;
using namespace kelmar::testing;

namespace {

// Expected after the standard prefix when the new build does not stay up once relaunched; the
// echoed arguments follow it.
const QString relaunchFailedText = QStringLiteral("The updated app could not be relaunched; restoring the previous app.");

bool isRunning(pid_t pid)
{
    // A pid for which no handle can be opened counts as not running.
    const auto handle = ProcessHandle::open(pid);
    return handle && handle->isRunning();
}

// Waits for an instance of the application at its path (none when the time is up).
QList<pid_t> waitForInstances(const InstallerWorld& world)
{
    QList<pid_t> found;
    // Assigning inside the predicate keeps the list from the poll that ended the wait, so the
    // caller gets that list rather than a second query.
    waitUntil([&] { return !(found = world.applicationInstances()).isEmpty(); }, 10'000);
    return found;
}

QStringList stagingFolders()
{
    // Staging folders live in the shared private temporary directory, not in the world, so a leak
    // from any run shows here; hidden entries are included as well.
    return QDir(privateTemporaryDirectory()).entryList({QStringLiteral("Kelmar-Install-*")}, QDir::Dirs | QDir::Hidden);
}

class InstallFlowTest : public ::testing::Test {
protected:
    // Each test gets its own world, built before the test body runs.
    InstallerWorld world;
};

TEST_F(InstallFlowTest, InstallsRelaunchesAndKeepsTheNewBuild)
{
    // Runs the whole install twice: once pinning the publisher by team identifier and once by the
    // signer's certificate identity. A fresh world per pass keeps the two installs apart.
    for (const bool certificateIdentity : {false, true}) {
        SCOPED_TRACE(certificateIdentity ? "certificate identity" : "team identifier");
        InstallerWorld fresh;
        fresh.installApplication();
        const pid_t running = fresh.startApplication();
        fresh.makeUpdateArchive();
        const QString team = certificateIdentity ? TestSigningAuthority::shared().signer().certificateIdentity()
                                                 : QStringLiteral("ABCDE12345");

        const ProgramRun run = fresh.runInstaller(fresh.installArguments(running, team));
        ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
        EXPECT_TRUE(run.standardError.isEmpty());
        EXPECT_TRUE(run.standardOutput.isEmpty());

        EXPECT_EQ(InstallerWorld::versionOf(fresh.app()), "1.1");
        EXPECT_EQ(InstallerWorld::versionOf(fresh.backup()), "1.0");
        // Whichever pin was passed, the installed bundle must verify against the same identifier
        // and team.
        EXPECT_TRUE(UpdateTransaction::isTrustedBundle(fresh.app(), "com.kelmar.clipboard", "ABCDE12345"));
        // The old build is kept beside the new one under the previous-TEST name, and its path is
        // written to a text file in Downloads.
        EXPECT_EQ(fresh.bundlesInApplications(), QStringList({"Kelmar Clipboard.app", "Kelmar Clipboard.previous-TEST.app"}));
        EXPECT_FALSE(QFileInfo::exists(fresh.journal()));
        EXPECT_TRUE(stagingFolders().isEmpty());
        EXPECT_EQ(kelmar::testing::testFileContents(fresh.root() + "/Downloads/update-backup-location.txt"), fresh.backup().toUtf8());

        EXPECT_FALSE(isRunning(running));
        const QList<pid_t> instances = fresh.applicationInstances();
        ASSERT_EQ(instances.size(), 1);
        // The relaunched build was given the installer's temporary folder, and started while
        // the installer still held the exchange lock.
        const QByteArray log = kelmar::testing::testFileContents(fresh.appLog());
        // The expected TMPDIR is the test process's own TMPDIR with a trailing slash added, and
        // the pid in the line must be that of the single instance found.
        EXPECT_TRUE(log.contains(QStringLiteral("started %1 ").arg(instances.first()).toUtf8() + fresh.app().toUtf8()
                                 + "/Contents/MacOS/KelmarClipboard TMPDIR=" + qgetenv("TMPDIR") + "/ exchange-lock=held\n"))
            << log.toStdString();
    }
}

TEST_F(InstallFlowTest, AnApplicationThatIgnoresTerminationIsKilled)
{
    TestBundleContents installed = InstallerWorld::defaultInstalled();
    // The installed build ignores termination, yet the test expects the installer to end it and
    // complete the update.
    installed.behaviour = "ignore-term";
    world.installApplication(installed);
    const pid_t running = world.startApplication();
    world.makeUpdateArchive();
    const ProgramRun run = world.runInstaller(world.installArguments(running));
    ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_FALSE(isRunning(running));
    EXPECT_EQ(InstallerWorld::versionOf(world.app()), "1.1");
}

// Parameterized by the behaviour written into the new build, each one a way for the relaunched
// build not to stay running.
class RelaunchFailureTest : public InstallFlowTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RelaunchFailureTest, RestoresAndReopensThePreviousBuild)
{
    world.installApplication();
    const pid_t running = world.startApplication();
    TestBundleContents update = InstallerWorld::defaultUpdate();
    update.behaviour = GetParam();
    world.makeUpdateArchive(update);
    const QStringList arguments = world.installArguments(running);

    const ProgramRun run = world.runInstaller(arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.standardError, InstallerWorld::expectedLine(relaunchFailedText, arguments));
    // The log in the private temporary directory holds the same single line.
    EXPECT_EQ(kelmar::testing::testFileContents(privateTemporaryDirectory() + "/KelmarUpdateInstaller.log"), run.standardError);

    // The previous build is back at the application path and still verifies against the expected
    // team.
    EXPECT_EQ(InstallerWorld::versionOf(world.app()), "1.0");
    EXPECT_TRUE(UpdateTransaction::isTrustedBundle(world.app(), "com.kelmar.clipboard", "ABCDE12345"));
    const QStringList bundles = world.bundlesInApplications();
    ASSERT_EQ(bundles.size(), 2) << bundles.join(", ").toStdString();
    // The new build is kept as a failed- bundle; the check takes the last entry, relying on the
    // list putting the application's own bundle first.
    EXPECT_TRUE(bundles.last().startsWith("Kelmar Clipboard.failed-")) << bundles.join(", ").toStdString();
    EXPECT_EQ(InstallerWorld::versionOf(world.applications() + "/" + bundles.last()), "1.1");
    EXPECT_FALSE(QFileInfo::exists(world.journal()));
    EXPECT_TRUE(stagingFolders().isEmpty());
    // The reopened build may start after the installer has returned, so this polls instead of
    // looking once.
    EXPECT_FALSE(waitForInstances(world).isEmpty()) << "the previous build was not reopened";
}

INSTANTIATE_TEST_SUITE_P(NewBuilds, RelaunchFailureTest, ::testing::Values("exit-soon", "crash", "leave"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Google Test accepts only letters, digits and underscores in
                             // parameter names, so exit-soon becomes exitsoon.
                             return QString::fromLatin1(info.param).remove(u'-').toStdString();
                         });

// What goes wrong before the application is ended leaves it running and untouched.
struct RefusalCase {
    // Also used as the parameter's test name.
    const char* name;
    // Writes the world's update archive, well formed or not.
    std::function<void(InstallerWorld&)> makeArchive;
    // Builds the installer's arguments from the world and the pid of the running application.
    std::function<QStringList(const InstallerWorld&, pid_t)> arguments;
    QString expected; // the start of the failure's description
};

// The argument builder for cases that only alter the archive.
QStringList standardArguments(const InstallerWorld& world, pid_t running)
{
    return world.installArguments(running);
}

std::vector<ZipEntry> goodEntries(InstallerWorld& world)
{
    // A good update's entries, as a base that hostile entries are added to.
    const QString unpacked = world.root() + "/unpacked";
    // The bundle is built and signed in a scratch folder, its entries are collected, and the
    // folder is removed so that only the archive remains.
    const QString bundle = unpacked + "/Kelmar Clipboard.app";
    makeTestBundle(bundle, InstallerWorld::defaultUpdate());
    signTestBundle(bundle, TestSigningAuthority::shared().signer());
    std::vector<ZipEntry> entries = entriesOfFolder(bundle);
    QDir(unpacked).removeRecursively();
    return entries;
}

std::function<void(InstallerWorld&)> withEntries(std::vector<ZipEntry> extra)
{
    // The extra entries are copied into the lambda, so they outlive this call. They are appended
    // after a correctly signed bundle, so any refusal comes from the extra paths alone.
    return [extra](InstallerWorld& world) {
        std::vector<ZipEntry> entries = goodEntries(world);
        entries.insert(entries.end(), extra.begin(), extra.end());
        writeZip(world.archive(), entries);
    };
}

std::function<void(InstallerWorld&)> tampered(std::function<void(const QString&)> change, TestSignerOptions signer = {},
                                              TestBundleContents contents = InstallerWorld::defaultUpdate())
{
    // Everything is captured by copy. The cases that pass a change expect system verification to
    // fail, so the change is made to a bundle that has already been signed.
    return [=](InstallerWorld& world) { world.makeUpdateArchive(contents, signer, change); };
}

TestSignerOptions otherTeam()
{
    // Each of these three helpers changes exactly one signer option from its default.
    TestSignerOptions options;
    options.team = "ZZZZZ99999";
    return options;
}

TestSignerOptions unknownRoot()
{
    TestSignerOptions options;
    options.trustedRoot = false;
    return options;
}

TestSignerOptions notDeveloperId()
{
    TestSignerOptions options;
    options.developerId = false;
    return options;
}

TestBundleContents withIdentifier(const QString& identifier)
{
    // Both bundle helpers start from the default update and change only the named fields.
    TestBundleContents contents = InstallerWorld::defaultUpdate();
    contents.identifier = identifier;
    return contents;
}

TestBundleContents withVersion(const QString& version, const QString& build)
{
    TestBundleContents contents = InstallerWorld::defaultUpdate();
    contents.version = version;
    contents.build = build;
    return contents;
}

const QString invalidArchive = QStringLiteral("The update archive contains unsafe or unexpected paths.");
const QString invalidBundle = QStringLiteral("The update app identity or version does not match the verified release.");
const QString invalidSignature = QStringLiteral("The updated app does not match the expected publisher signature.");
// Ends with a colon and a space because the test compares prefixes only, and a reason follows in
// the real line.
const QString verificationFailed = QStringLiteral("System verification failed: ");
// Also the refusal when the parent pid or the installed bundle's identifier does not fit.
const QString invalidArguments = QStringLiteral("Invalid installer arguments.");

// Lets Google Test print the case by its name instead of dumping the struct's bytes.
void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

class RefusedInstallTest : public InstallFlowTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedInstallTest, LeavesTheRunningApplicationAlone)
{
    world.installApplication();
    const pid_t running = world.startApplication();
    GetParam().makeArchive(world);
    const QStringList arguments = GetParam().arguments(world, running);
    // Taken after the archive is written, so only the installer's own effects can change it.
    const QStringList before = world.snapshot();

    const ProgramRun run = world.runInstaller(arguments);
    EXPECT_EQ(run.exitCode, 1);
    const QString line = QString::fromUtf8(run.standardError);
    EXPECT_TRUE(line.startsWith("Kelmar update installer: " + GetParam().expected)) << line.toStdString();
    EXPECT_TRUE(line.endsWith("\n"));
    // Ending in a newline and holding exactly one means the report is a single line.
    EXPECT_EQ(line.count(u'\n'), 1);

    // Refusals come before the application is ended, so it must still be alive and nothing on disk
    // may have moved.
    EXPECT_TRUE(isRunning(running));
    EXPECT_EQ(world.snapshot().join("\n").toStdString(), before.join("\n").toStdString());
    EXPECT_TRUE(stagingFolders().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedInstallTest,
    ::testing::Values(
        RefusalCase{"ParentPart", withEntries({ZipEntry::file("Kelmar Clipboard.app/../../escaped", "x")}), standardArguments, invalidArchive},
        RefusalCase{"AbsolutePath", withEntries({ZipEntry::file("/tmp/kelmar-escaped", "x")}), standardArguments, invalidArchive},
        RefusalCase{"Backslash", withEntries({ZipEntry::file("Kelmar Clipboard.app\\..\\escaped", "x")}), standardArguments, invalidArchive},
        RefusalCase{"OutsideTheBundle", withEntries({ZipEntry::file("__MACOSX/._Kelmar Clipboard.app", "x")}), standardArguments, invalidArchive},
        RefusalCase{"LinkEscape", withEntries({ZipEntry::link("Kelmar Clipboard.app/Contents/out", "../../..")}), standardArguments, invalidArchive},
        RefusalCase{"WriteThroughLink",
                    withEntries({ZipEntry::link("Kelmar Clipboard.app/Contents/Plug", "../../Downloads"),
                                 ZipEntry::file("Kelmar Clipboard.app/Contents/Plug/planted", "x")}),
                    standardArguments, invalidArchive},
        RefusalCase{"NoEntries", [](InstallerWorld& w) { writeZip(w.archive(), {}); }, standardArguments, invalidArchive},
        RefusalCase{"FiftyThousandEntries",
                    [](InstallerWorld& w) {
                        // One folder plus 49,999 files makes 50,000 entries; the test expects this
                        // count to be refused as an archive problem.
                        std::vector<ZipEntry> entries{ZipEntry::folder("Kelmar Clipboard.app/")};
                        for (int i = 1; i < 50'000; ++i)
                            entries.push_back(ZipEntry::file(QStringLiteral("Kelmar Clipboard.app/f%1").arg(i), {}));
                        writeZip(w.archive(), entries);
                    },
                    standardArguments, invalidArchive},
        RefusalCase{"TwoBundles",
                    [](InstallerWorld& w) {
                        // A second top-level bundle is refused as a bundle problem, not as a bad
                        // path.
                        std::vector<ZipEntry> entries = goodEntries(w);
                        entries.push_back(ZipEntry::folder("Second.app/"));
                        writeZip(w.archive(), entries);
                    },
                    standardArguments, invalidBundle},
        RefusalCase{"WrongDigest", [](InstallerWorld& w) { w.makeUpdateArchive(); },
                    [](const InstallerWorld& w, pid_t pid) {
                        QStringList a = w.installArguments(pid);
                        // The digest is the last argument; 64 zero characters cannot match the
                        // archive, so the archive is refused.
                        a.last() = QString(64, u'0');
                        return a;
                    },
                    invalidArchive},
        RefusalCase{"OneChangedByte",
                    tampered([](const QString& b) {
                        QFile f(b + "/Contents/Resources/test-app-behaviour");
                        // Opened read-write without truncation, so one byte is overwritten and the
                        // file keeps its size.
                        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                        f.write("S");
                    }),
                    standardArguments, verificationFailed},
        RefusalCase{"ExtraFile",
                    tampered([](const QString& b) {
                        // Opening for writing creates an empty file that the signature does not
                        // cover.
                        QFile f(b + "/Contents/MacOS/payload");
                        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                    }),
                    standardArguments, verificationFailed},
        RefusalCase{"MissingFile", tampered([](const QString& b) { QFile::remove(b + "/Contents/Resources/en.lproj/Localizable.strings"); }),
                    standardArguments, verificationFailed},
        RefusalCase{"ChangedMode",
                    tampered([](const QString& b) {
                        // Only the permission bits change; the contents stay the same.
                        QFile::setPermissions(b + "/Contents/Info.json", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
                    }),
                    standardArguments, verificationFailed},
        RefusalCase{"NestedBundleTampered",
                    tampered([](const QString& b) {
                        // A single space appended inside the nested watchdog bundle must also fail
                        // verification.
                        QFile f(b + "/Contents/Library/LoginItems/Kelmar Clipboard Watchdog.app/Contents/Info.json");
                        ASSERT_TRUE(f.open(QIODevice::Append));
                        f.write(" ");
                    }),
                    standardArguments, verificationFailed},
        // The signature is proved before the new build's information is read: unsigned, and
        // naming another version in an Info file as large as may be read, it fails the gate.
        RefusalCase{"UnsignedWithHostileInfo",
                    tampered([](const QString& b) {
                        ASSERT_TRUE(QDir(b + "/Contents/_CodeSignature").removeRecursively());
                        QFile f(b + "/Contents/Info.json");
                        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                        QByteArray info = R"({"CFBundleIdentifier":"com.kelmar.clipboard","CFBundleShortVersionString":"6.6"})";
                        // The spaces pad the file to exactly 1 << 20 bytes, 1,048,576.
                        info.append(QByteArray((1 << 20) - info.size(), ' '));
                        f.write(info);
                    }),
                    standardArguments, verificationFailed},
        RefusalCase{"WrongIdentifier", tampered({}, {}, withIdentifier("com.kelmar.other")), standardArguments, invalidBundle},
        RefusalCase{"OtherVersionThanVerified", tampered({}, {}, withVersion("1.2", "3")), standardArguments, invalidBundle},
        RefusalCase{"NotNewer", tampered({}, {}, withVersion("1.0", "1")),
                    [](const InstallerWorld& w, pid_t pid) {
                        QStringList a = w.installArguments(pid);
                        // The arguments also claim version 1.0, build 1, matching the bundle and
                        // the installed 1.0, so only the not-newer rule can refuse.
                        a[a.indexOf("--version") + 1] = "1.0";
                        a[a.indexOf("--build") + 1] = "1";
                        return a;
                    },
                    QStringLiteral("The update is not newer than the installed app")},
        RefusalCase{"OtherTeam", tampered({}, otherTeam()), standardArguments, invalidSignature},
        RefusalCase{"NotDeveloperId", tampered({}, notDeveloperId()), standardArguments, invalidSignature},
        RefusalCase{"UnknownRoot", tampered({}, unknownRoot()), standardArguments, verificationFailed},
        RefusalCase{"PinMismatch", tampered({}, otherTeam()),
                    [](const InstallerWorld& w, pid_t pid) {
                        // Pins the shared signer's certificate identity while the archive is
                        // signed for another team.
                        return w.installArguments(pid, TestSigningAuthority::shared().signer().certificateIdentity());
                    },
                    invalidSignature},
        RefusalCase{"PinWithoutDigest", [](InstallerWorld& w) { w.makeUpdateArchive(); },
                    [](const InstallerWorld& w, pid_t pid) {
                        QStringList a = w.installArguments(pid, TestSigningAuthority::shared().signer().certificateIdentity());
                        // Drops the last two arguments, which include the digest at the end,
                        // leaving a pin with no digest.
                        return a.mid(0, a.size() - 2);
                    },
                    invalidArchive},
        RefusalCase{"ParentIsAnotherProgram", [](InstallerWorld& w) { w.makeUpdateArchive(); },
                    [](const InstallerWorld& w, pid_t) { return w.installArguments(::getpid()); }, invalidArguments},
        RefusalCase{"InstalledBundleOfAnotherIdentifier", [](InstallerWorld& w) { w.makeUpdateArchive(); },
                    [](const InstallerWorld& w, pid_t pid) {
                        QStringList a = w.installArguments(pid);
                        // The installed bundle does not carry this identifier, so the arguments
                        // themselves are refused. Passing the test's own pid as the parent in the
                        // case above fails the same way.
                        a[a.indexOf("--bundle-id") + 1] = "com.kelmar.other";
                        return a;
                    },
                    invalidArguments}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST_F(InstallFlowTest, ATakenBackupPathStopsTheExchangeAndReopensTheApplication)
{
    world.installApplication();
    const pid_t running = world.startApplication();
    world.makeUpdateArchive();
    // A folder already sits at the backup path, and the test expects the exchange to stop only
    // after the application has been ended.
    ASSERT_TRUE(QDir().mkpath(world.backup()));
    const QStringList arguments = world.installArguments(running);

    const ProgramRun run = world.runInstaller(arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.standardError,
              InstallerWorld::expectedLine("The interrupted update journal is invalid: A transaction journal, candidate, or recovery "
                                           "destination already exists.",
                                           arguments));
    EXPECT_FALSE(isRunning(running));
    EXPECT_FALSE(QFileInfo::exists(world.journal()));
    EXPECT_EQ(InstallerWorld::versionOf(world.app()), "1.0");
    // The installer reopens version 1.0, which may show up only after the run returns.
    EXPECT_FALSE(waitForInstances(world).isEmpty()) << "the application was not reopened";
}

// The installer is killed right after each step; a recovery run must always leave exactly
// one trusted build at the application path and keep the other one.
struct CrashCase {
    // Passed to the installer as the step after which it stops abruptly.
    const char* step;
    // Whether recovery must finish the update rather than undo it.
    bool newBuildInPlace;
    bool candidateParked; // the new build copied beside the application before the crash
};

void PrintTo(const CrashCase& c, std::ostream* out)
{
    *out << c.step;
}

class CrashRecoveryTest : public InstallFlowTest, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(CrashRecoveryTest, RecoveryFinishesOrUndoesTheExchange)
{
    world.installApplication();
    const pid_t running = world.startApplication();
    world.makeUpdateArchive();

    // The variable stops the installer after the given step, and the assertion requires an
    // abnormal end rather than a normal exit.
    const ProgramRun crashed = world.runInstaller(world.installArguments(running),
                                                  {QStringLiteral("KELMAR_INSTALLER_CRASH_AFTER=") + GetParam().step});
    ASSERT_TRUE(crashed.crashed) << "exit " << crashed.exitCode << ": " << crashed.standardError.toStdString();

    const ProgramRun recovery = world.runInstaller({"--recover", "1", "--app", world.app()});
    ASSERT_EQ(recovery.exitCode, 0) << recovery.standardError.toStdString();
    EXPECT_TRUE(recovery.standardError.isEmpty());

    EXPECT_FALSE(QFileInfo::exists(world.journal()));
    EXPECT_TRUE(UpdateTransaction::isTrustedBundle(world.app(), "com.kelmar.clipboard", "ABCDE12345"));
    const QStringList bundles = world.bundlesInApplications();
    // From the exchange on, recovery completes the update and keeps 1.0 as the backup.
    if (GetParam().newBuildInPlace) {
        EXPECT_EQ(InstallerWorld::versionOf(world.app()), "1.1");
        EXPECT_EQ(bundles, QStringList({"Kelmar Clipboard.app", "Kelmar Clipboard.previous-TEST.app"}));
        EXPECT_EQ(InstallerWorld::versionOf(world.backup()), "1.0");
    } else {
        EXPECT_EQ(InstallerWorld::versionOf(world.app()), "1.0");
        // Before the exchange, 1.0 stays in place, and a copied candidate is kept as an
        // interrupted- bundle holding 1.1.
        if (GetParam().candidateParked) {
            ASSERT_EQ(bundles.size(), 2) << bundles.join(", ").toStdString();
            EXPECT_TRUE(bundles.last().startsWith("Kelmar Clipboard.interrupted-")) << bundles.join(", ").toStdString();
            EXPECT_EQ(InstallerWorld::versionOf(world.applications() + "/" + bundles.last()), "1.1");
        } else {
            EXPECT_EQ(bundles, QStringList({"Kelmar Clipboard.app"}));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, CrashRecoveryTest,
                         ::testing::Values(CrashCase{"staging-written", false, false}, CrashCase{"candidate-copied", false, true},
                                           CrashCase{"candidate-verified", false, true}, CrashCase{"ready-written", false, true},
                                           CrashCase{"committing-written", false, true}, CrashCase{"exchanged", true, false},
                                           CrashCase{"committed", true, false}, CrashCase{"relaunched", true, false},
                                           CrashCase{"confirmed-running", true, false}, CrashCase{"backup-moved", true, false},
                                           CrashCase{"finished", true, false}),
                         [](const ::testing::TestParamInfo<CrashCase>& info) {
                             // Strips hyphens, as the relaunch suite does, for a valid test name.
                             return QString::fromLatin1(info.param.step).remove(u'-').toStdString();
                         });

TEST_F(InstallFlowTest, TwoRecoveriesAtOnceBothSucceed)
{
    world.installApplication();
    const pid_t running = world.startApplication();
    world.makeUpdateArchive();
    const ProgramRun crashed = world.runInstaller(world.installArguments(running), {"KELMAR_INSTALLER_CRASH_AFTER=exchanged"});
    ASSERT_TRUE(crashed.crashed);

    ProgramRun first, second;
    // The lambda captures by reference; second is written on the other thread and read only after
    // wait() returns.
    QThread* other = QThread::create([&] { second = world.runInstaller({"--recover", "1", "--app", world.app()}); });
    other->start();
    first = world.runInstaller({"--recover", "1", "--app", world.app()});
    other->wait();
    // QThread::create hands ownership to the caller, so the thread is deleted here, after it has
    // finished.
    delete other;
    EXPECT_EQ(first.exitCode, 0) << first.standardError.toStdString();
    EXPECT_EQ(second.exitCode, 0) << second.standardError.toStdString();
    // However the two runs interleave, the exchange is finished once: 1.0 ends up at the backup
    // and the journal is gone.
    EXPECT_EQ(InstallerWorld::versionOf(world.backup()), "1.0");
    EXPECT_FALSE(QFileInfo::exists(world.journal()));
}

} // namespace
