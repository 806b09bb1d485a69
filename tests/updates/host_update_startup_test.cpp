// The update service's start-up steps with real bundles signed by the test authority and
// the real update installer inside them.
#include "platform/durable_file.h"
#include "platform/file_digest.h"
#include "platform/file_lock.h"
#include "platform/update_exchange.h"
#include "platform/user_defaults.h"
#include "support/await_task.h"
#include "support/signing_fixtures.h"
#include "support/test_bundles.h"
#include "support/zip_writer.h"
#include "installed_app.h"
#include "updates/host_update_receipt.h"
#include "updates/host_update_startup.h"
#include "updates/tool_store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kelmar {
namespace {

using testing::TestBundleContents;
using testing::TestSigningAuthority;

// Each test gets a fresh temporary folder. It holds the defaults file, an Applications folder with
// the app bundle path, and the storage folder where the receipt is written. Members are
// initialised in declaration order, so `folder` must stay first: every path below is built from
// it.
class HostUpdateStartUp : public ::testing::Test {
public:
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    QString applications = folder.filePath(QStringLiteral("Applications"));
    QString app = applications + QStringLiteral("/Kelmar Clipboard.app");
    QString storage = folder.filePath(QStringLiteral("Application Support/Kelmar"));
    // Wait limits handed to the store. A test changes them before calling startStore, because
    // startStore copies them into the environment at that moment.
    HostUpdateRecoveryLimits limits;

    // The running build: version/build, signed, with the real update installer inside.
    void installApp(const QString& version, const QString& build, bool withInstaller = true)
    {
        testing::makeInstalledApp(app, version, build, withInstaller);
    }

    // Certificate identity of the test authority's default signer. The receipt and the installer's
    // team argument use it so they agree with the signature makeInstalledApp applies.
    QString identity() { return TestSigningAuthority::shared().signer().certificateIdentity(); }

    // Records an update from old to new version/build. Start-up compares it with the version and
    // build of the bundle at `app`.
    void writeReceipt(const QString& oldVersion, const QString& oldBuild, const QString& newVersion, const QString& newBuild)
    {
        HostUpdateReceipt receipt{QStringLiteral("com.kelmar.clipboard"), oldVersion, oldBuild, newVersion, newBuild, identity()};
        // The storage folder is created first because the atomic write goes into it.
        ASSERT_TRUE(createPrivateFolder(storage));
        ASSERT_TRUE(writeFileAtomically(storage + QStringLiteral("/host-update-receipt.json"), receipt.encode()));
    }
    void writeJournal(const QByteArray& bytes)
    {
        // Plants raw bytes as the exchange journal for `app`, so tests can leave a placeholder
        // "{}" or content that is not a journal.
        ASSERT_TRUE(writeFileAtomically(updateExchangeJournalPath(app), bytes));
    }
    bool receiptExists() const { return QFileInfo::exists(storage + QStringLiteral("/host-update-receipt.json")); }

    // Builds a store with an empty running application, a fixed clock and `app` as its bundle. It
    // then blocks until start-up has finished and returns the store, so every test reads state
    // only after start-up is done.
    std::unique_ptr<ToolStore> startStore()
    {
        ToolStore::Environment environment;
        environment.defaults = &defaults;
        environment.runningApplication = [] { return RunningApplication{}; };
        environment.secondsSince1970 = [] { return 1'800'000'000.0; };
        environment.bundlePath = [this]() -> std::optional<QString> { return app; };
        environment.storageFolder = storage;
        environment.recoveryLimits = limits;
        auto store = std::make_unique<ToolStore>(environment);
        // awaitTask does not return until start-up ends, so the wait limits in `limits` bound how
        // long a test can hang here.
        testing::awaitTask(store->finishStartUp());
        EXPECT_TRUE(store->hasFinishedStartUp());
        return store;
    }

    // Bundles are created inside Applications, so it must exist before any installApp call.
    void SetUp() override { QDir().mkpath(applications); }
};

TEST_F(HostUpdateStartUp, NothingToDoLeavesTheServiceIdleAndStartsNoProcess)
{
    installApp(QStringLiteral("1"), QStringLiteral("1"));
    const auto store = startStore();
    // With no receipt and no journal, the state stays idle and no message is shown.
    EXPECT_EQ(store->hostUpdateState(), HostUpdateFlowState::idle());
    EXPECT_FALSE(store->appUpdateMessage());
}

// An install run killed right after it exchanged the bundles leaves its journal; the next
// start finishes the exchange through the installer and then reads the receipt.
TEST_F(HostUpdateStartUp, AnExchangeInterruptedByACrashIsFinishedAtStartUp)
{
    // Runs the whole scenario twice from scratch. The removals clear the bundles, backup, receipt
    // and storage left by the previous pass, so the second pass does not see the first pass's
    // files.
    for (const bool withReceipt : {false, true}) {
        SCOPED_TRACE(withReceipt ? "with the receipt" : "without a receipt");
        QDir(applications).removeRecursively();
        QDir(storage).removeRecursively();
        QDir().mkpath(applications);
        installApp(QStringLiteral("1.9"), QStringLiteral("9"));
        // The candidate is version 1.10 build 5. Its zipped folder becomes the archive the
        // installer exchanges in place of the running 1.9 build 9.
        const QString candidate = folder.filePath(QStringLiteral("build/Kelmar Clipboard.app"));
        QDir(folder.filePath(QStringLiteral("build"))).removeRecursively();
        testing::makeInstalledApp(candidate, QStringLiteral("1.10"), QStringLiteral("5"));
        const QString archive = folder.filePath(QStringLiteral("Kelmar-Update-TEST.zip"));
        QFile::remove(archive);
        testing::writeZip(archive, testing::entriesOfFolder(candidate));
        if (withReceipt)
            writeReceipt(QStringLiteral("1.9"), QStringLiteral("9"), QStringLiteral("1.10"), QStringLiteral("5"));

        QProcess ended; // a parent that has already ended: the installer has nothing to end
        ended.start(QStringLiteral("/bin/true"));
        ASSERT_TRUE(ended.waitForStarted());
        const qint64 endedPid = ended.processId();
        ASSERT_TRUE(ended.waitForFinished());
        // The installer is given the archive's lowercase hex SHA-256, the candidate's version and
        // build, and the signer identity, so it accepts the archive and proceeds to the exchange.
        // The backup path is where the old bundle goes.
        const QStringList arguments{
            "--parent-pid", QString::number(endedPid), "--archive", archive, "--app", app,
            "--backup", applications + "/Kelmar Clipboard.previous-TEST.app", "--bundle-id", "com.kelmar.clipboard",
            "--version", "1.10", "--build", "5", "--team-id", identity(), "--sha256", lowerHexText(*sha256OfFile(archive))};
        // The environment setting makes the installer die right after its exchange step. The test
        // requires both a crash and a leftover journal before starting the store.
        const testing::ProgramRun crashed = testing::runProgram(
            testing::builtProgram(QStringLiteral("installer/KelmarUpdateInstaller")), arguments,
            {QStringLiteral("KELMAR_INSTALLER_CRASH_AFTER=exchanged")});
        ASSERT_TRUE(crashed.crashed) << crashed.exitCode << ": " << crashed.standardError.toStdString();
        ASSERT_TRUE(QFileInfo::exists(updateExchangeJournalPath(app)));

        const auto store = startStore();

        // Start-up must finish the journal and remove it in both passes.
        EXPECT_FALSE(QFileInfo::exists(updateExchangeJournalPath(app)));
        // A receipt naming 1.10 build 5 lets start-up confirm the finished exchange and consume
        // the receipt. Without a receipt, start-up can only report the recovery and stays in the
        // recovering state.
        if (withReceipt) {
            EXPECT_EQ(store->hostUpdateState(), HostUpdateFlowState::succeeded("1.10", "5"));
            EXPECT_EQ(store->appUpdateMessageText(), QStringLiteral("Update complete. Running version 1.10."));
            EXPECT_FALSE(receiptExists());
        } else {
            EXPECT_EQ(store->hostUpdateState(), HostUpdateFlowState::recovering());
            EXPECT_EQ(store->appUpdateMessageText(),
                      QStringLiteral("An interrupted update was safely recovered. Review the app version before continuing."));
        }
    }
}

TEST_F(HostUpdateStartUp, ReceiptOutcomesAfterARelaunch)
{
    // One row per running build: the expected state, its status line, and whether the receipt
    // survives start-up.
    struct Case {
        const char* name;
        QString runningVersion, runningBuild;
        HostUpdateFlowState expected;
        QString line;
        bool receiptKept;
    };
    const QString neither = QStringLiteral("The running app matches neither the previous nor candidate version.");
    const Case cases[] = {
        {"new build running", "2", "2", HostUpdateFlowState::succeeded("2", "2"), "Update complete. Running version 2.", false},
        {"old build running", "1", "1", HostUpdateFlowState::rolledBack("1"), "The update did not complete. Version 1 was restored.",
         false},
        {"another build running", "3", "3", HostUpdateFlowState::recoveryRequired(neither),
         "Update recovery needs attention: " + neither, true},
    };
    // Each case puts a bundle of the given version at `app` and writes the same 1/1 → 2/2 receipt.
    // A match with the new build means success and a match with the old one means rollback; both
    // consume the receipt. Any other build keeps it.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The previous case's bundle is removed first, so its files do not mix into the new one.
        QDir(app).removeRecursively();
        installApp(test.runningVersion, test.runningBuild);
        writeReceipt(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("2"));
        const auto store = startStore();
        EXPECT_EQ(store->hostUpdateState(), test.expected);
        EXPECT_EQ(store->appUpdateMessageText(), test.line);
        EXPECT_EQ(receiptExists(), test.receiptKept);
    }
}

TEST_F(HostUpdateStartUp, TheNewBuildFailingItsTrustTestIsNoSuccess)
{
    installApp(QStringLiteral("2"), QStringLiteral("2"));
    QFile::remove(app + QStringLiteral("/Contents/Resources/test-app-behaviour")); // the signature no longer matches
    writeReceipt(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("2"));
    // The version and build match the receipt's new build, but the signature check fails, so
    // start-up reports recovery and keeps the receipt.
    const auto store = startStore();
    EXPECT_EQ(store->hostUpdateState(),
              HostUpdateFlowState::recoveryRequired(QStringLiteral("The relaunched app signature could not be verified.")));
    EXPECT_TRUE(receiptExists());
}

TEST_F(HostUpdateStartUp, AnUnreadableReceiptIsKeptForDiagnosis)
{
    installApp(QStringLiteral("2"), QStringLiteral("2"));
    ASSERT_TRUE(createPrivateFolder(storage));
    // Valid JSON that receipt decoding refuses: it lacks the required fields and its phase is not
    // "installing". Start-up reports it and leaves the file in place.
    ASSERT_TRUE(writeFileAtomically(storage + QStringLiteral("/host-update-receipt.json"), "{\"phase\": \"done\"}"));
    const auto store = startStore();
    EXPECT_EQ(store->appUpdateMessageText(),
              QStringLiteral("Update recovery needs attention: The saved update result is unreadable. Its file was "
                             "preserved for diagnosis."));
    EXPECT_TRUE(receiptExists());
}

TEST_F(HostUpdateStartUp, AJournalWithoutItsHelperNeedsRecoveryAndKeepsTheReceipt)
{
    // The bundle has no installer inside. The "{}" journal therefore cannot be handed to anything,
    // and both the journal and the receipt stay.
    installApp(QStringLiteral("1"), QStringLiteral("1"), false);
    writeJournal("{}");
    writeReceipt(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("2"));
    const auto store = startStore();
    EXPECT_EQ(store->hostUpdateState().kind, HostUpdateFlowState::Kind::recoveryRequired);
    EXPECT_EQ(store->appUpdateMessageText(),
              QStringLiteral("Update recovery needs attention: An interrupted update needs recovery, but its updater helper "
                             "is missing. Existing files were preserved."));
    EXPECT_TRUE(receiptExists());
}

// The installer reports a journal it cannot read; that is never a safe recovery.
TEST_F(HostUpdateStartUp, AnUnreadableJournalReportedByTheInstallerNeedsRecovery)
{
    installApp(QStringLiteral("1"), QStringLiteral("1"));
    // Content the installer cannot read as a journal. Start-up starts the installer, which fails,
    // and its own failure text is appended to the message. That is why only the prefix is fixed,
    // and a length over 140 characters shows the appended part.
    writeJournal("not a journal");
    const auto store = startStore();
    EXPECT_EQ(store->hostUpdateState().kind, HostUpdateFlowState::Kind::recoveryRequired);
    const QString line = store->appUpdateMessageText();
    EXPECT_TRUE(line.startsWith(QStringLiteral("The interrupted update could not be recovered automatically. The journal "
                                               "and app candidates were preserved beside ")
                                + app + QStringLiteral(". ")))
        << line.toStdString();
    EXPECT_GT(line.size(), 140); // the installer's own failure line follows
    EXPECT_FALSE(line.contains(QStringLiteral("safely recovered")));
    // The unreadable journal is left for inspection.
    EXPECT_TRUE(QFileInfo::exists(updateExchangeJournalPath(app)));
}

// Neither an install run that keeps the exchange lock nor one that keeps the journal
// locked holds the start-up for longer than its limit.
TEST_F(HostUpdateStartUp, WaitsForARunningExchangeOnlySoLong)
{
    installApp(QStringLiteral("1"), QStringLiteral("1"));
    // A short exchange wait keeps the test quick.
    limits.exchangeWait = std::chrono::milliseconds(300);
    // Holding the exchange lock in this process stands in for an install run still in progress.
    // Start-up waits up to exchangeWait and then gives up with "still being installed". The
    // 10-second bound is a generous margin over 300 ms.
    auto exchange = FileLock::lockCreating(updateExchangeLockPath(app));
    ASSERT_TRUE(exchange);
    QElapsedTimer waited;
    waited.start();
    const auto store = startStore();
    EXPECT_LT(waited.elapsed(), 10'000);
    EXPECT_EQ(store->hostUpdateState().kind, HostUpdateFlowState::Kind::recoveryRequired);
    EXPECT_TRUE(store->appUpdateMessageText().contains(QStringLiteral("still being installed")));
}

TEST_F(HostUpdateStartUp, AHelperStuckOnTheJournalLockIsStoppedInTime)
{
    installApp(QStringLiteral("1"), QStringLiteral("1"));
    // The installer started at start-up must take the journal lock, which this test holds. The
    // store stops it after helperRun, 1.5 s, well under the 20-second bound.
    limits.helperRun = std::chrono::milliseconds(1'500);
    writeJournal("{}");
    auto held = FileLock::lockExisting(updateExchangeJournalPath(app));
    ASSERT_TRUE(held);
    QElapsedTimer waited;
    waited.start();
    const auto store = startStore();
    EXPECT_LT(waited.elapsed(), 20'000);
    EXPECT_EQ(store->hostUpdateState().kind, HostUpdateFlowState::Kind::recoveryRequired);
    EXPECT_TRUE(store->appUpdateMessageText().contains(QStringLiteral("did not finish in time")));
    // The journal is left in place after the installer is stopped.
    EXPECT_TRUE(QFileInfo::exists(updateExchangeJournalPath(app)));
}

} // namespace
} // namespace kelmar
