// The confirmed install of a downloaded update: the checks on this side, the receipt and
// the hand-over to the update installer, with real signed bundles, real archives and the
// fake release host. The installer's start is recorded here; the end-to-end test starts it.
#include "installed_app.h"
#include "release_host_fixture.h"

#include "platform/app_bundle.h"
#include "platform/file_digest.h"
#include "platform/paths.h"
#include "support/bytes_read.h"
#include "support/signing_fixtures.h"
#include "support/test_bundles.h"
#include "support/zip_writer.h"
#include "updates/host_update_receipt.h"
#include "updates/host_update_startup.h"
#include "updates/update_preflight.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

namespace kelmar {
namespace {

using testing::TestBundleContents;
using testing::TestSigningAuthority;
using testing::ZipEntry;
using nlohmann::json;

// The host path of the candidate archive; `downloadPending` serves the archive there and names it
// in the catalog entry.
const QString archiveLocation = QStringLiteral("/tools/Kelmar-1.10.zip");

// Builds a real signed running app and real candidate archives, and swaps in fakes for starting
// the installer and requesting termination so their use can be counted.
class UpdateInstall : public testing::ReleaseCheck {
protected:
    QString app = folder.filePath(QStringLiteral("Applications/Kelmar Clipboard.app"));
    // The receipt is written here as host-update-receipt.json.
    QString storage = folder.filePath(QStringLiteral("Application Support/Kelmar"));
    std::unique_ptr<ToolStore> store;
    // Stays empty when the fake installer start is never reached or is made to fail.
    std::optional<QStringList> started; // the installer's arguments, once started
    // When set, the fake start returns this text as its error instead of recording arguments.
    std::optional<QString> startFailure;
    // Counts calls to the fake `requestTermination`; the refusal cases expect it to stay 0.
    int terminationRequests = 0;

    void SetUp() override
    {
        ReleaseCheck::SetUp();
        qputenv("TMPDIR", QFile::encodeName(folder.path()));
        // The running build 1.9 (9) starts out with the update installer inside.
        installRunning(true);
        // Pins the running application's certificate to the test authority's signer, the same
        // authority `candidateArchive` signs with unless given other signer options.
        running.certificatePin = TestSigningAuthority::shared().signer().certificateIdentity();
    }
    void TearDown() override { qunsetenv("TMPDIR"); }

    // The running build 1.9 (9), signed, with or without the update installer inside.
    void installRunning(bool withHelper)
    {
        // Removes any earlier copy first, because the refusal loop installs again after the
        // missing-helper case.
        QDir(app).removeRecursively();
        testing::makeInstalledApp(app, QStringLiteral("1.9"), QStringLiteral("9"), withHelper);
    }

    // The candidate 1.10 (5) as an archive, with a change to its entries before zipping.
    QByteArray candidateArchive(const testing::TestSignerOptions& signer = {},
                                const std::function<void(std::vector<ZipEntry>&)>& change = {},
                                const QString& version = QStringLiteral("1.10"))
    {
        const QString bundle = folder.filePath(QStringLiteral("build/Kelmar Clipboard.app"));
        // The build folder is rebuilt on every call, so candidates from earlier cases cannot mix.
        QDir(folder.filePath(QStringLiteral("build"))).removeRecursively();
        TestBundleContents contents;
        contents.version = version;
        contents.build = QStringLiteral("5");
        testing::makeTestBundle(bundle, contents);
        testing::signTestBundle(bundle, TestSigningAuthority::shared().signer(signer));
        std::vector<ZipEntry> entries = testing::entriesOfFolder(bundle);
        // The change is made after signing, so a changed entry no longer matches the signed
        // bundle; the "changed after signing" case relies on this.
        if (change)
            change(entries);
        const QString zip = folder.filePath(QStringLiteral("candidate.zip"));
        // Removes the previous zip so `writeZip` starts from nothing.
        QFile::remove(zip);
        testing::writeZip(zip, entries);
        QFile file(zip);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    // Check and download: the archive waits for confirmation.
    void downloadPending(const QByteArray& archive)
    {
        host.serve(archiveLocation, archive);
        json e = entry();
        e["fileSize"] = archive.size();
        // The digest is written in lower-case hex, and the team matches the one the install checks
        // expect.
        e["sha256"] = lowerHexText(QCryptographicHash::hash(archive, QCryptographicHash::Sha256)).toStdString();
        e["codeSigning"] = {{"teamID", "ABCDE12345"}, {"notarized", true}};
        host.serve(testing::catalogPath, catalogOf(testing::one(e)));
        ToolStore::Environment environment;
        environment.defaults = &defaults;
        // These callbacks read the fixture fields each time they run, so a change to `running`
        // made after the download reaches the install checks.
        environment.runningApplication = [this] { return running; };
        environment.secondsSince1970 = [this] { return clock; };
        environment.bundlePath = [this]() -> std::optional<QString> { return app; };
        environment.storageFolder = storage;
        // The fake process id; the installer receives it as the value of --parent-pid.
        environment.processId = [] { return qint64(4242); };
        // Checks that the program started is the helper inside `app`, then either fails with
        // `startFailure` or records the arguments and returns the made-up pid 777.
        environment.startInstaller = [this](const QString& program, const QStringList& arguments) -> Expected<qint64, QString> {
            EXPECT_EQ(program, bundledUpdateInstaller(app));
            if (startFailure)
                return unexpected(*startFailure);
            started = arguments;
            return qint64(777);
        };
        environment.requestTermination = [this] { ++terminationRequests; };
        // A new store on each call, but `started` and `terminationRequests` belong to the fixture
        // and persist across the refusal loop, so any start shows in later cases too.
        store = std::make_unique<ToolStore>(environment);
        check(*store);
        testing::awaitTask(store->downloadAppUpdate());
        // Stops the test with the store's message if the download did not end in a pending update.
        ASSERT_TRUE(store->pendingAppUpdate()) << store->appUpdateMessageText().toStdString();
    }

    // Awaits the confirmed install and returns its result or its error.
    Expected<void, ToolStoreError> install() { return testing::awaitTask(store->installDownloadedAppUpdate()); }
    bool receiptExists() const { return QFileInfo::exists(storage + QStringLiteral("/host-update-receipt.json")); }
    QStringList stagingFolders() const
    {
        // Hidden folders are included in the listing, so a staging folder with a leading dot would
        // also be found.
        return QDir(privateTemporaryDirectory()).entryList({QStringLiteral("Kelmar-Update-Stage-*")}, QDir::Dirs | QDir::Hidden);
    }
};

TEST_F(UpdateInstall, AVerifiedUpdateIsHandedToTheInstallerInsideTheBundle)
{
    downloadPending(candidateArchive());
    // Kept before installing, since a successful install clears the pending update.
    const QString archive = store->pendingAppUpdate()->archive;

    const auto installed = install();

    ASSERT_TRUE(installed) << installed.error().description().toStdString();
    ASSERT_TRUE(started);
    // Eighteen arguments: nine flag/value pairs, from --parent-pid to --sha256.
    ASSERT_EQ(started->size(), 18);
    const QStringList& a = *started;
    EXPECT_EQ(a[0], "--parent-pid");
    EXPECT_EQ(a[1], "4242");
    EXPECT_EQ(a[2], "--archive");
    EXPECT_EQ(a[3], archive);
    EXPECT_EQ(a[4], "--app");
    EXPECT_EQ(a[5], app);
    EXPECT_EQ(a[6], "--backup");
    // The backup path sits beside the app with a "Kelmar Clipboard.previous-" prefix and an ".app"
    // suffix.
    EXPECT_TRUE(a[7].startsWith(QFileInfo(app).path() + "/Kelmar Clipboard.previous-")) << a[7].toStdString();
    EXPECT_TRUE(a[7].endsWith(".app"));
    EXPECT_FALSE(QFileInfo::exists(a[7])) << "only the installer creates the backup";
    const QStringList rest{"--bundle-id", "com.kelmar.clipboard", "--version", "1.10", "--build", "5", "--team-id", "ABCDE12345", "--sha256"};
    // `mid(8, 9)` takes elements 8 to 16, from --bundle-id through the --sha256 flag; its value is
    // element 17.
    EXPECT_EQ(a.mid(8, 9), rest);
    // The digest of the archive on disk, not the one taken from the catalog.
    EXPECT_EQ(a[17], lowerHexText(*sha256OfFile(archive)));

    QFile receiptFile(storage + QStringLiteral("/host-update-receipt.json"));
    ASSERT_TRUE(receiptFile.open(QIODevice::ReadOnly));
    const auto receipt = HostUpdateReceipt::decode(receiptFile.readAll());
    ASSERT_TRUE(receipt);
    // The receipt records the move from 1.9 (9) to 1.10 (5) and the team.
    EXPECT_EQ(*receipt, (HostUpdateReceipt{"com.kelmar.clipboard", "1.9", "9", "1.10", "5", "ABCDE12345"}));
    EXPECT_EQ(store->hostUpdateState(), HostUpdateFlowState::installing("1.10", "5"));
    EXPECT_EQ(store->appUpdateMessageText(),
              QStringLiteral("The verified update installer is preparing. Kelmar will reopen when complete."));
    EXPECT_FALSE(store->pendingAppUpdate());
    // A successful hand-over asks for termination exactly once.
    EXPECT_EQ(terminationRequests, 1);
    EXPECT_TRUE(stagingFolders().isEmpty());
}

// Every refusal changes nothing: the update stays pending and waits for confirmation, no
// receipt is written, the installer is not started, and the staging folder is gone.
TEST_F(UpdateInstall, RefusalsLeaveTheUpdatePending)
{
    using Case = ToolStoreError::Case;
    // A signer from the same test authority but with team ZZZZZ99999 instead of the catalog's
    // ABCDE12345.
    const testing::TestSignerOptions otherTeam{QStringLiteral("ZZZZZ99999")};
    struct Refusal {
        const char* name;
        std::function<QByteArray()> archive;
        std::function<void()> before;
        Case expected;
    };
    const Refusal refusals[] = {
        {"a file changed after signing",
         [&] {
             // Rewrites the behaviour file after signing, so the signature no longer covers the
             // content.
             return candidateArchive({}, [](std::vector<ZipEntry>& entries) {
                 for (ZipEntry& e : entries)
                     if (e.path.endsWith("test-app-behaviour"))
                         e.content = "crash\n";
             });
         },
         {}, Case::untrustedSignature},
        {"signed by another team", [&] { return candidateArchive(otherTeam); }, {}, Case::untrustedSignature},
        {"two application folders",
         [&] {
             return candidateArchive({}, [](std::vector<ZipEntry>& entries) {
                 // A second `.app` folder is refused as a mismatch of the release identity, not as
                 // an unsafe archive.
                 entries.push_back(ZipEntry::folder("Second.app/"));
                 entries.push_back(ZipEntry::file("Second.app/readme", "x"));
             });
         },
         {}, Case::releaseIdentityMismatch},
        {"a second top-level folder that is no application",
         [&] {
             return candidateArchive({}, [](std::vector<ZipEntry>& entries) {
                 // A second top-level folder that is not an application is refused as unsafe.
                 entries.push_back(ZipEntry::folder("__MACOSX/"));
                 entries.push_back(ZipEntry::file("__MACOSX/._x", "x"));
             });
         },
         {}, Case::unsafeArchive},
        {"an entry that climbs out",
         [&] {
             return candidateArchive({}, [](std::vector<ZipEntry>& entries) {
                 // A path that climbs out through `..` is refused as unsafe.
                 entries.push_back(ZipEntry::file("Kelmar Clipboard.app/../../evil", "x"));
             });
         },
         {}, Case::unsafeArchive},
        {"another version inside than the catalog's", [&] { return candidateArchive({}, {}, QStringLiteral("1.11")); }, {},
         Case::releaseIdentityMismatch},
        {"the running app is no longer older", [&] { return candidateArchive(); },
         [&] { running.version = QStringLiteral("1.10"); running.build = QStringLiteral("5"); }, Case::notNewer},
        {"the update helper is missing", [&] { return candidateArchive(); },
         [&] { installRunning(false); }, Case::installLocationUnavailable},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        // Resets the running version on each pass, because the not-newer case raises it to 1.10
        // (5).
        running.version = QStringLiteral("1.9");
        running.build = QStringLiteral("9");
        downloadPending(refusal.archive());
        // Runs after the download, so the change affects only the install checks.
        if (refusal.before)
            refusal.before();
        // Kept so the check after the install can confirm the pending update is unchanged.
        const auto pending = store->pendingAppUpdate();

        const auto installed = install();

        ASSERT_FALSE(installed);
        EXPECT_EQ(installed.error().kind, refusal.expected) << installed.error().description().toStdString();
        EXPECT_EQ(store->pendingAppUpdate(), pending);
        EXPECT_TRUE(QFileInfo::exists(pending->archive));
        EXPECT_EQ(store->hostUpdateState().kind, HostUpdateFlowState::Kind::awaitingConfirmation);
        EXPECT_FALSE(receiptExists());
        EXPECT_FALSE(started);
        EXPECT_EQ(terminationRequests, 0);
        EXPECT_TRUE(stagingFolders().isEmpty());
        // Puts the helper back after the missing-helper case, so any later case starts with a
        // complete app.
        if (!QFileInfo::exists(bundledUpdateInstaller(app)))
            installRunning(true);
    }
}

TEST_F(UpdateInstall, NothingDownloadedIsRefused)
{
    // No bundle path, storage or installer callbacks, and no download, so only the
    // missing-download refusal can occur.
    ToolStore::Environment environment;
    environment.defaults = &defaults;
    environment.runningApplication = [this] { return running; };
    environment.secondsSince1970 = [this] { return clock; };
    store = std::make_unique<ToolStore>(environment);
    const auto installed = install();
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().description(), QStringLiteral("Download an update before installing it."));
}

// Until its signer is proved the candidate's Info file may be anything: an unsigned
// candidate whose Info file is hostile (as large as may be read, and naming another
// version) is refused for its signature, and that file is never read.
TEST(UpdatePreflight, AnUnsignedCandidateIsRefusedForItsSignatureBeforeItsInfoIsRead)
{
    QTemporaryDir folder;
    const QString running = folder.filePath(QStringLiteral("Applications/Kelmar Clipboard.app"));
    TestBundleContents runningContents;
    runningContents.version = QStringLiteral("1.9");
    runningContents.build = QStringLiteral("9");
    testing::makeTestBundle(running, runningContents);
    testing::signTestBundle(running, TestSigningAuthority::shared().signer());

    const QString candidate = folder.filePath(QStringLiteral("build/Kelmar Clipboard.app"));
    TestBundleContents contents;
    contents.version = QStringLiteral("1.10");
    contents.build = QStringLiteral("5");
    testing::makeTestBundle(candidate, contents);
    // 1 MiB, that is 1,048,576 bytes.
    constexpr qint64 infoLimit = 1 << 20;
    QByteArray hostileInfo = R"({"CFBundleIdentifier":"com.kelmar.clipboard","CFBundleExecutable":"KelmarClipboard",)"
                             R"("CFBundleShortVersionString":"6.6","CFBundleVersion":"6"})";
    // Pads with spaces to exactly `infoLimit` bytes, so the JSON stays valid and claims version
    // 6.6 (6).
    hostileInfo.append(QByteArray(infoLimit - hostileInfo.size(), ' '));
    QFile info(candidate + QStringLiteral("/Contents/Info.json"));
    ASSERT_TRUE(info.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(info.write(hostileInfo), hostileInfo.size());
    info.close();
    const QString zip = folder.filePath(QStringLiteral("candidate.zip"));
    testing::writeZip(zip, testing::entriesOfFolder(candidate));
    // The digest is taken from the zip itself, so the candidate passes the checksum and is refused
    // only for its signature.
    const UpdatePreflightRequest request{zip, lowerHexText(*sha256OfFile(zip)), running, QStringLiteral("com.kelmar.clipboard"),
                                         QStringLiteral("1.10"), QStringLiteral("5"), QStringLiteral("ABCDE12345")};

    qint64 before = testing::bytesReadSoFar();
    const auto checked = runUpdatePreflight(request);
    const qint64 read = testing::bytesReadSoFar() - before;
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().kind, ToolStoreError::Case::untrustedSignature);
    // A quarter of the limit is 262,144 bytes, far below the padded Info file's size.
    EXPECT_LT(read, infoLimit / 4) << "the unsigned candidate's Info file was read";

    // The meter sees such a read.
    before = testing::bytesReadSoFar();
    // Reading the Info file directly pushes the meter up by at least `infoLimit`, which shows the
    // meter would have caught such a read above.
    EXPECT_TRUE(AppBundle::readInfo(candidate));
    EXPECT_GE(testing::bytesReadSoFar() - before, infoLimit);
}

TEST_F(UpdateInstall, AnInstallerThatCannotStartLeavesNoReceipt)
{
    downloadPending(candidateArchive());
    // Makes the fake start fail after a good download.
    startFailure = QStringLiteral("Permission denied");
    const auto installed = install();
    ASSERT_FALSE(installed);
    // The installer's own error follows the fixed prefix.
    EXPECT_EQ(installed.error().description(), QStringLiteral("The update installer could not start: Permission denied"));
    EXPECT_EQ(store->hostUpdateState(),
              HostUpdateFlowState::failed(QStringLiteral("The update installer could not start: Permission denied")));
    EXPECT_FALSE(receiptExists());
    // The download stays pending, and no termination is requested.
    EXPECT_TRUE(store->pendingAppUpdate()) << "the user can try again";
    EXPECT_EQ(terminationRequests, 0);
}

} // namespace
} // namespace kelmar
