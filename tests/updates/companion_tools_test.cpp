/*
 * Tests the companion-tools service against a fake release host and a temporary home: catalog
 * refresh, standalone application installs, and the rebuild of installed-tool records at start-up.
 * Each test arranges what the host serves and what lies on disk through the fixtures, builds a
 * fresh service with makeTools, drives one asynchronous call to the end with awaitTask, and then
 * checks the published state, the user-facing messages and the files left behind. Catalog cases
 * check that a refused download never alters the cache, which is the fallback. Install cases use
 * inotify to prove the final bundle name appears only by rename. Record cases compare inodes to
 * prove an unchanged rebuild writes nothing.
 */
#include "platform/crypto.h"
#include "platform/file_digest.h"
#include "platform/paths.h"
#include "platform/user_defaults.h"
#include "support/await_task.h"
#include "support/fake_release_host.h"
#include "support/signing_fixtures.h"
#include "support/test_bundles.h"
#include "support/zip_writer.h"
#include "updates/code_signing_checks.h"
#include "updates/companion_tools.h"
#include "companion_tools_fixture.h"
#include "updates/tool_package_swap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmar {
namespace {

using nlohmann::json;
using namespace testing;


// ---- Tools catalog -------------------------------------------------------------------

TEST_F(CompanionToolsTest, AValidCatalogIsPublishedAndKeptUnchanged)
{
    // The exact served bytes are kept so the cache file can be compared byte for byte below, not
    // just reparsed.
    const QByteArray body = catalogOf({"alpha", "beta"});
    host.serve(QStringLiteral("/tools.json"), body);
    auto tools = makeTools();
    // Both the published list and the error state are read only after the refresh task has
    // finished.
    awaitTask(tools->refreshCatalog());
    EXPECT_EQ(idsOf(tools->tools()), QStringList({"alpha", "beta"}));
    EXPECT_FALSE(tools->catalogError());
    EXPECT_FALSE(tools->isLoading());
    QFile cached(cache());
    // A successful refresh must leave the cache holding exactly the downloaded body.
    ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
    EXPECT_EQ(cached.readAll(), body);
    // The request must ask for JSON explicitly.
    EXPECT_EQ(host.lastAcceptHeader(), "application/json");
}

// One way the host can answer badly; name labels the case in test names and output, and serve
// arranges the host before the service is built.
struct RefusedCatalogCase {
    const char* name;
    std::function<void(FakeReleaseHost&)> serve;
};

// Lets gtest print the case by its name instead of dumping the struct's bytes.
void PrintTo(const RefusedCatalogCase& c, std::ostream* out)
{
    *out << c.name;
}

class RefusedCatalogTest : public CompanionToolsTest, public ::testing::WithParamInterface<RefusedCatalogCase> {};

// Each refused case runs twice: first with no cache, where nothing may be published, then with a
// cached catalog, which must be published with a softer error.
TEST_P(RefusedCatalogTest, FallsBackToTheVerifiedCacheOrSaysNothingCouldBeLoaded)
{
    GetParam().serve(host);
    auto tools = makeTools();
    awaitTask(tools->refreshCatalog());
    // With no cache the error is the "could not load" text, not the "could not refresh" one.
    EXPECT_EQ(tools->catalogError(), couldNotLoad);
    EXPECT_TRUE(tools->tools().empty());
    // A refused download must not create a cache file.
    EXPECT_FALSE(QFileInfo::exists(cache()));

    // The cache is written behind the service's back, so the second refresh must read it from disk
    // rather than from memory.
    writeFile(cache(), catalogOf({"cached"}));
    awaitTask(tools->refreshCatalog());
    // The error stays set even though the cached list is shown, so the user learns the list may be
    // stale.
    EXPECT_EQ(tools->catalogError(), couldNotRefresh);
    EXPECT_EQ(idsOf(tools->tools()), QStringList{"cached"});
    QFile cached(cache());
    ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
    EXPECT_EQ(cached.readAll(), catalogOf({"cached"})) << "a refused download never touches the cache";
}

INSTANTIATE_TEST_SUITE_P(
    Downloads, RefusedCatalogTest,
    ::testing::Values(
        RefusedCatalogCase{"SchemaTwo", [](FakeReleaseHost& h) { h.serve(QStringLiteral("/tools.json"), catalogOf({"new"}, 2)); }},
        RefusedCatalogCase{"OneByteTooLarge", [](FakeReleaseHost& h) {
                               // The padding makes the body exactly 1,000,001 bytes: for example,
                               // a 40-byte catalog gets 999,961 spaces. That is one byte over the
                               // size accepted below.
                               QByteArray body = catalogOf({"new"});
                               body.append(QByteArray(1'000'001 - body.size(), ' '));
                               h.serve(QStringLiteral("/tools.json"), body);
                           }},
        RefusedCatalogCase{"Status304", [](FakeReleaseHost& h) { h.serve(QStringLiteral("/tools.json"), catalogOf({"new"}), 304); }},
        RefusedCatalogCase{"RedirectToAnotherHost", [](FakeReleaseHost& h) {
                               // The target path is served with a good catalog, so only the
                               // redirect itself can cause the refusal.
                               h.serve(QStringLiteral("/elsewhere.json"), catalogOf({"new"}));
                               // The redirect keeps the same port but names the host as localhost,
                               // which this case treats as another host.
                               h.redirect(QStringLiteral("/tools.json"), QUrl(QStringLiteral("https://localhost:%1/elsewhere.json").arg(h.port())));
                           }},
        RefusedCatalogCase{"NotJson", [](FakeReleaseHost& h) { h.serve(QStringLiteral("/tools.json"), "<html>"); }},
        RefusedCatalogCase{"NotServed", [](FakeReleaseHost& h) { h.serve(QStringLiteral("/tools.json"), "missing", 404); }}),
    [](const ::testing::TestParamInfo<RefusedCatalogCase>& info) { return std::string(info.param.name); });

// The boundary partner of the one-byte-too-large case: 1,000,000 bytes exactly must still be
// accepted.
TEST_F(CompanionToolsTest, ACatalogOfExactlyTheLimitIsAccepted)
{
    QByteArray body = catalogOf({"new"});
    // Trailing spaces keep the JSON valid while reaching the size limit.
    body.append(QByteArray(1'000'000 - body.size(), ' '));
    host.serve(QStringLiteral("/tools.json"), body);
    auto tools = makeTools();
    awaitTask(tools->refreshCatalog());
    EXPECT_FALSE(tools->catalogError());
    EXPECT_EQ(idsOf(tools->tools()), QStringList{"new"});
}

// A good download whose cache cannot be written stays published, without an error.
TEST_F(CompanionToolsTest, AFailedCacheWriteKeepsTheNewListAndReportsNoError)
{
    // A directory sitting at the cache path makes any write of the cache file fail.
    ASSERT_TRUE(QDir().mkpath(cache() + QStringLiteral("/blocked"))); // a folder where the file should go
    host.serve(QStringLiteral("/tools.json"), catalogOf({"fresh"}));
    auto tools = makeTools();
    awaitTask(tools->refreshCatalog());
    // On failure the streamed error text is printed, which helps show what went wrong.
    EXPECT_FALSE(tools->catalogError()) << tools->catalogError()->toStdString();
    EXPECT_EQ(idsOf(tools->tools()), QStringList{"fresh"});
}

// An empty catalog is a valid answer, not a failure: it clears the list and overwrites the old
// cache.
TEST_F(CompanionToolsTest, AnEmptyCatalogReplacesTheListAndTheCache)
{
    writeFile(cache(), catalogOf({"old"}));
    host.serve(QStringLiteral("/tools.json"), catalogOf({}));
    auto tools = makeTools();
    awaitTask(tools->refreshCatalog());
    EXPECT_FALSE(tools->catalogError());
    EXPECT_TRUE(tools->tools().empty());
    QFile cached(cache());
    ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
    EXPECT_EQ(cached.readAll(), catalogOf({}));
}

// Refreshes started while one is in flight must share the first download rather than each sending
// a request.
TEST_F(CompanionToolsTest, TwoRefreshesStartedTogetherSendOneRequest)
{
    host.serve(QStringLiteral("/tools.json"), catalogOf({"alpha"}));
    auto tools = makeTools();
    // Neither task is awaited before the second refresh starts, so the two calls overlap.
    auto first = tools->refreshCatalog();
    auto second = tools->refreshCatalog();
    awaitTask(std::move(second));
    // They are awaited in reverse order, so the result does not depend on which caller waits
    // first.
    awaitTask(std::move(first));
    // Exactly one request path shows that the second refresh caused no second download.
    EXPECT_EQ(host.requestedPaths(), QStringList{"/tools.json"});
    EXPECT_EQ(idsOf(tools->tools()), QStringList{"alpha"});
}

// ---- Standalone applications ---------------------------------------------------------

TEST_F(StandaloneInstallTest, InstallsTheVerifiedBundleAndShowsNothingUnderItsNameBeforeItIsComplete)
{
    // The archive must be built before publish, because the release entry is computed from its
    // bytes.
    makeArchive();
    publish(release(archive), archive);
    ASSERT_TRUE(QDir().mkpath(applications));
    // The watch is non-blocking so the read loop below ends once the queued events are drained
    // instead of waiting.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Only creations and moves into the folder are recorded, which is enough to tell a direct
    // write from a rename.
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(applications).constData(), IN_CREATE | IN_MOVED_TO), 0);

    auto tools = makeTools();
    QSignalSpy busy(tools.get(), &CompanionTools::isInstallingStandaloneChanged);
    EXPECT_EQ(install(*tools), "Installed Kelmar Reel Fetcher 2.1 in ~/Applications.");
    // The busy flag is expected to change twice, on at the start and off at the end.
    EXPECT_EQ(busy.count(), 2);

    // The final name appears only by the rename of a complete copy.
    QStringList created, movedIn;
    // The buffer is aligned so each event header can be read in place.
    alignas(inotify_event) char buffer[16384];
    // The loop ends when read returns -1 on an empty non-blocking queue, or 0.
    for (ssize_t length; (length = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (char* p = buffer; p < buffer + length;) {
            // Events are packed back to back with variable-length names, so p walks them one at a
            // time.
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            // A zero len means the event carries no name.
            const QString name = event->len ? QString::fromUtf8(event->name) : QString();
            (event->mask & IN_CREATE ? created : movedIn).append(name);
            // Each record is the fixed header followed by len name bytes, padding included.
            p += sizeof(inotify_event) + event->len;
        }
    ::close(watch);
    // The final bundle name must never be created directly; a half-written copy under that name
    // would be visible.
    EXPECT_FALSE(created.contains("Kelmar Reel Fetcher.app")) << created.join(u',').toStdString();
    // The final name arrives exactly once, by a move into the folder.
    EXPECT_EQ(movedIn, QStringList{"Kelmar Reel Fetcher.app"});
    // The one creation must be the hidden staging copy whose name begins with ".Kelmar Reel
    // Fetcher.app.installing-".
    EXPECT_TRUE(created.size() == 1 && created.first().startsWith(".Kelmar Reel Fetcher.app.installing-")) << created.join(u',').toStdString();

    const QString installed = applications + QStringLiteral("/Kelmar Reel Fetcher.app");
    // The installed bundle must still pass the signature check against the expected team.
    EXPECT_TRUE(CodeSigningChecks::isTrustedBy(installed, QStringLiteral("ABCDE12345")));
    // Hidden entries are listed too, so a leftover staging copy would fail this check.
    EXPECT_EQ(QDir(applications).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"Kelmar Reel Fetcher.app"});
    expectNothingLeftBehind();
}

// An existing copy in either the system or the user Applications folder stops the install, and the
// message names which folder.
TEST_F(StandaloneInstallTest, AnExistingCopyIsNeverReplaced)
{
    makeArchive();
    publish(release(archive), archive);
    auto tools = makeTools();
    // Only the system folder holds a copy at first, so the user folder must stay untouched.
    ASSERT_TRUE(QDir().mkpath(systemApplications + QStringLiteral("/Kelmar Reel Fetcher.app")));
    EXPECT_EQ(install(*tools), "Kelmar Reel Fetcher is already installed in /Applications. Use Updates to manage its version.");
    EXPECT_FALSE(QFileInfo::exists(applications + QStringLiteral("/Kelmar Reel Fetcher.app")));

    // The marker file inside the user copy shows that the copy is neither replaced nor merged
    // into.
    ASSERT_TRUE(QDir().mkpath(applications + QStringLiteral("/Kelmar Reel Fetcher.app/mine")));
    EXPECT_EQ(install(*tools), "Kelmar Reel Fetcher is already installed in ~/Applications. Use Updates to manage its version.");
    EXPECT_TRUE(QFileInfo::exists(applications + QStringLiteral("/Kelmar Reel Fetcher.app/mine")));
    expectNothingLeftBehind();
}

// An unknown identifier is refused before any work starts: the busy flag never changes and the
// host gets no request.
TEST_F(StandaloneInstallTest, AnUnknownApplicationIsNotSupportedAndStartsNothing)
{
    auto tools = makeTools();
    QSignalSpy busy(tools.get(), &CompanionTools::isInstallingStandaloneChanged);
    EXPECT_EQ(install(*tools, QStringLiteral("com.kelmar.other")),
              "This Kelmar standalone application is not supported by the installer yet.");
    EXPECT_EQ(busy.count(), 0);
    EXPECT_TRUE(host.requestedPaths().isEmpty());
}

// A request made while an install runs returns at once and does not replace the one that is
// running.
TEST_F(StandaloneInstallTest, ASecondRequestWhileOneRunsIsIgnored)
{
    makeArchive();
    publish(release(archive), archive);
    auto tools = makeTools();
    auto first = tools->installStandaloneApplication(QStringLiteral("com.kelmar.reelfetcher"));
    // A different application is asked for, so a run of the second request would show up in the
    // final message.
    auto second = tools->installStandaloneApplication(QStringLiteral("com.kelmar.framekeeper"));
    awaitTask(std::move(second));
    // The first install is still running after the second call has finished.
    EXPECT_TRUE(tools->isInstallingStandalone());
    awaitTask(std::move(first));
    // The release catalog is fetched only once, by the first request.
    EXPECT_EQ(host.requestedPaths().count(QStringLiteral("/modular-releases.json")), 1);
    EXPECT_EQ(tools->standaloneInstallMessageText(), "Installed Kelmar Reel Fetcher 2.1 in ~/Applications.");
}

// One way an install can be refused: arrange alters the fixture or what is published, and reason
// is the text expected after the "Could not install" prefix.
struct RefusedInstallCase {
    const char* name;
    std::function<void(StandaloneInstallTest&)> arrange;
    const char* reason;
};

void PrintTo(const RefusedInstallCase& c, std::ostream* out)
{
    *out << c.name;
}

// Parameterised form of the standalone-install fixture, one case for each refusal.
class RefusedInstallTest : public StandaloneInstallTest, public ::testing::WithParamInterface<RefusedInstallCase> {};

// The shared reason for every refusal caused by the catalog entry or the network, so those causes
// all reach the user with the same text.
const char* const invalidPackage = "This tool package is incomplete or incompatible with this computer.";

// Whatever the refusal, the final bundle must not exist and the user Applications folder, if it
// was created, must be empty, hidden staging copies included.
TEST_P(RefusedInstallTest, EndsWithTheReasonAndLeavesNothingBehind)
{
    makeArchive();
    GetParam().arrange(*this);
    auto tools = makeTools();
    // The archive is built before arrange, so cases that only edit the catalog entry can reuse it.
    EXPECT_EQ(install(*tools), QStringLiteral("Could not install Kelmar Reel Fetcher: ") + QLatin1String(GetParam().reason));
    EXPECT_FALSE(QFileInfo::exists(applications + QStringLiteral("/Kelmar Reel Fetcher.app")));
    if (QFileInfo::exists(applications)) {
        EXPECT_TRUE(QDir(applications).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    }
    expectNothingLeftBehind();
}

// Builds an arrange step that computes the normal release entry for the fixture archive, applies
// one change, and publishes the changed entry together with the unchanged archive.
const auto withEntry = [](std::function<void(json&)> change) {
    return [change](StandaloneInstallTest& t) {
        json entry = t.release(t.archive);
        change(entry);
        t.publish(entry, t.archive);
    };
};

INSTANTIATE_TEST_SUITE_P(
    Requests, RefusedInstallTest,
    ::testing::Values(
        RefusedInstallCase{"NoNetwork", [](StandaloneInstallTest& t) {
                               // The release host points at port 1 on the loopback address; the
                               // expected reason is the generic package text, not a
                               // network-specific one.
                               t.defaults.setString(QStringLiteral("kelmar.updates.releaseHost"), QStringLiteral("127.0.0.1:1"));
                           }, invalidPackage},
        RefusedInstallCase{"NoReleaseHost", [](StandaloneInstallTest& t) {
                               // With the release host setting removed, the install reports that
                               // updates are not configured.
                               t.defaults.remove(QStringLiteral("kelmar.updates.releaseHost"));
                           }, "Updates are not configured: no release host is set."},
        RefusedInstallCase{"NotPublished", withEntry([](json& e) { e["distributionStatus"] = "beta"; }), invalidPackage},
        RefusedInstallCase{"NotNotarized", withEntry([](json& e) { e["codeSigning"]["notarized"] = false; }), invalidPackage},
        RefusedInstallCase{"LowerCaseTeam", withEntry([](json& e) { e["codeSigning"]["teamID"] = "abcde12345"; }), invalidPackage},
        RefusedInstallCase{"OtherArchitecture", withEntry([](json& e) { e["architectures"] = {"arm64"}; }), invalidPackage},
        RefusedInstallCase{"NewerSystemNeeded", withEntry([](json& e) { e["minimumMacOSVersion"] = "13"; }), invalidPackage},
        RefusedInstallCase{"OutsideTools", withEntry([](json& e) {
                               // The download URL is moved from the /tools/ path to /apps/,
                               // everything else unchanged.
                               e["downloadURL"] = QString(e["downloadURL"].get<std::string>().c_str()).replace("/tools/", "/apps/").toStdString();
                           }), invalidPackage},
        RefusedInstallCase{"SizeZero", withEntry([](json& e) { e["fileSize"] = 0; }), invalidPackage},
        RefusedInstallCase{"ShortDigest", withEntry([](json& e) { e["sha256"] = std::string(63, 'a'); }), invalidPackage},
        RefusedInstallCase{"BuildWithLetter", withEntry([](json& e) { e["build"] = "7a"; }), invalidPackage},
        RefusedInstallCase{"NotFound", [](StandaloneInstallTest& t) {
                               // The catalog entry is correct; only the archive download fails.
                               t.publish(t.release(t.archive), t.archive);
                               // A 404 with a short body is expected to be reported as a checksum
                               // mismatch, the same as a corrupt download.
                               t.host.serve(t.archivePath, "gone", 404);
                           }, "The downloaded tool did not match its published SHA-256 checksum."},
        RefusedInstallCase{"OneByteShort", withEntry([](json& e) { e["fileSize"] = e["fileSize"].get<qint64>() + 1; }),
                           "The downloaded tool did not match its published SHA-256 checksum."},
        RefusedInstallCase{"UnsafeArchive", [](StandaloneInstallTest& t) {
                               const QString zip = t.root.filePath(QStringLiteral("evil.zip"));
                               // The entry's path climbs two levels out of the bundle with "..".
                               testing::writeZip(zip, {testing::ZipEntry::file(QStringLiteral("Kelmar Reel Fetcher.app/../../escape"), "x")});
                               QFile file(zip);
                               ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                               const QByteArray evil = file.readAll();
                               t.publish(t.release(evil), evil);
                           }, "The update archive contains unsafe or unexpected paths."},
        RefusedInstallCase{"OtherBuild", [](StandaloneInstallTest& t) {
                               // The archive is rebuilt with build "8"; the expected reason shows
                               // that the published entry no longer agrees with the bundle inside.
                               t.makeArchive(QStringLiteral("2.1"), QStringLiteral("8"));
                               t.publish(t.release(t.archive), t.archive);
                           }, "The archive app identity, version, or build does not match the release catalog."},
        RefusedInstallCase{"UntrustedSigner", [](StandaloneInstallTest& t) {
                               testing::TestSignerOptions untrusted;
                               untrusted.trustedRoot = false;
                               // A signer whose root is not trusted produces an archive that is
                               // otherwise valid.
                               t.makeArchive(QStringLiteral("2.1"), QStringLiteral("7"), untrusted);
                               t.publish(t.release(t.archive), t.archive);
                           }, "The system did not approve this tool's publisher signature."},
        // The signature is proved before anything of the bundle is read.
        RefusedInstallCase{"UntrustedSignerOfAnotherBuild", [](StandaloneInstallTest& t) {
                               // This archive differs in both build and signer; the expected
                               // reason is the signer one.
                               testing::TestSignerOptions untrusted;
                               untrusted.trustedRoot = false;
                               t.makeArchive(QStringLiteral("2.1"), QStringLiteral("8"), untrusted);
                               t.publish(t.release(t.archive), t.archive);
                           }, "The system did not approve this tool's publisher signature."}),
    [](const ::testing::TestParamInfo<RefusedInstallCase>& info) { return std::string(info.param.name); });

// ---- Installed records and start-up --------------------------------------------------

class InstalledRecordsTest : public CompanionToolsTest {
public:
    // Path of the records file inside the service's storage folder.
    QString records() const { return storage + QStringLiteral("/installed-tools.json"); }

    // Builds a signed test bundle in the tools folder. Its identifier comes from the file name
    // with dashes removed, cut at the first dot: "clip-tool.app" gives "cliptool.app" and then
    // "com.kelmar.cliptool", and the ".previous-…" copy gives the same identifier.
    void makeTool(const QString& name, const QString& version, const QString& extra = {})
    {
        const QString path = toolsFolder() + u'/' + name;
        testing::TestBundleContents contents;
        contents.identifier = QStringLiteral("com.kelmar.") + QString(name).remove(u'-').section(u'.', 0, 0);
        contents.version = version;
        contents.executableName = QStringLiteral("Tool");
        testing::makeTestBundle(path, contents);
        if (!extra.isEmpty())
            writeFile(path + QStringLiteral("/Contents/Resources/extra"), extra.toUtf8());
        // Signing comes last, so the signature also covers the extra file.
        testing::signTestBundle(path, testing::TestSigningAuthority::shared().signer());
    }
};

// Loading keeps the last record for a repeated id, so "clip" resolves to name "B". An id with an
// underscore and capitals is dropped, and a file that is not JSON loads as empty.
TEST_F(InstalledRecordsTest, LoadingKeepsTheLaterDuplicateAndDropsBadIds)
{
    writeFile(records(), R"([{"id":"clip","name":"A","version":"1","fileSize":1,"installedAt":1,"bundleRelativePath":"Tools/clip.app"},
                             {"id":"clip","name":"B","version":"2","fileSize":2,"installedAt":2,"bundleRelativePath":"Tools/clip.app"},
                             {"id":"Bad_Id","name":"C","version":"1","fileSize":1,"installedAt":1,"bundleRelativePath":"Tools/Bad_Id.app"}])");
    auto tools = makeTools();
    const auto loaded = tools->loadInstalledRecords();
    ASSERT_EQ(loaded.keys(), QStringList{"clip"});
    EXPECT_EQ(loaded["clip"].name, "B");
    writeFile(records(), "not json");
    EXPECT_TRUE(tools->loadInstalledRecords().isEmpty());
}

// The ".previous-" copy of the same tool is not recorded, so only the current bundle has a key.
TEST_F(InstalledRecordsTest, StartUpRebuildsRecordsFromTrustedBundlesAndWritesOnlyOnChange)
{
    makeTool(QStringLiteral("clip-tool.app"), QStringLiteral("3.2"));
    makeTool(QStringLiteral("clip-tool.previous-11111111-2222-3333-4444-555555555555.app"), QStringLiteral("3.1"));
    auto tools = makeTools();
    awaitTask(tools->startUp());
    ASSERT_EQ(tools->installed().keys(), QStringList{"clip-tool"});
    const InstalledToolRecord record = tools->installed()["clip-tool"];
    EXPECT_EQ(record.name, "Kelmar Clipboard"); // the test bundles' CFBundleName
    EXPECT_EQ(record.version, "3.2");
    // The recorded size is the size of the whole bundle directory on disk.
    EXPECT_EQ(record.fileSize, directorySize(toolsFolder() + QStringLiteral("/clip-tool.app")));
    EXPECT_GT(record.fileSize, 0);
    // The install time comes from the fixture clock, shifted by a fixed offset.
    EXPECT_EQ(record.installedAt, clock - 978'307'200);
    EXPECT_EQ(record.bundleRelativePath, "Tools/clip-tool.app");
    // A second service reading the file gets back exactly the published records, so the file holds
    // them all.
    EXPECT_EQ(makeTools()->loadInstalledRecords(), tools->installed());

    // The inode is saved so that a replacement of the file by a later start-up would show up.
    const quint64 written = inodeOf(records());
    // The clock moves forward so that any rewrite would carry a different time.
    clock += 100;
    auto again = makeTools();
    awaitTask(again->startUp());
    EXPECT_EQ(again->installed(), tools->installed());
    EXPECT_EQ(inodeOf(records()), written) << "an unchanged rebuild writes nothing";

    // A changed bundle gets a new record that keeps the first installation time; a
    // removed bundle keeps its record.
    QDir(toolsFolder() + QStringLiteral("/clip-tool.app")).removeRecursively();
    makeTool(QStringLiteral("clip-tool.app"), QStringLiteral("3.3"), QStringLiteral("more"));
    auto changed = makeTools();
    awaitTask(changed->startUp());
    // The rebuilt bundle's version replaces the record's version, but its install time stays the
    // original one.
    EXPECT_EQ(changed->installed()["clip-tool"].version, "3.3");
    EXPECT_EQ(changed->installed()["clip-tool"].installedAt, record.installedAt);
    QDir(toolsFolder() + QStringLiteral("/clip-tool.app")).removeRecursively();
    auto removed = makeTools();
    awaitTask(removed->startUp());
    // After the bundle is deleted, start-up keeps the last record instead of dropping it.
    EXPECT_EQ(removed->installed()["clip-tool"].version, "3.3");
}

// With the application's own team cleared, no tool can be matched, so nothing is recorded and no
// records file is written.
TEST_F(InstalledRecordsTest, WithoutATeamOfItsOwnTheApplicationRecordsNothing)
{
    makeTool(QStringLiteral("clip-tool.app"), QStringLiteral("3.2"));
    team.reset();
    auto tools = makeTools();
    awaitTask(tools->startUp());
    EXPECT_TRUE(tools->installed().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(records()));
}

// The application's own signature is read only when there are tools to check against it.
TEST_F(InstalledRecordsTest, WithNoToolOnDiskStartUpDoesNotReadTheApplicationsSignature)
{
    auto tools = makeTools();
    awaitTask(tools->startUp());
    // teamLookups counts reads of the application's own signature; neither a missing nor an empty
    // tools folder may cause one.
    EXPECT_EQ(teamLookups, 0) << "no tools folder";
    ASSERT_TRUE(QDir().mkpath(toolsFolder()));
    awaitTask(makeTools()->startUp());
    EXPECT_EQ(teamLookups, 0) << "an empty tools folder";
    makeTool(QStringLiteral("clip-tool.app"), QStringLiteral("3.2"));
    auto withTool = makeTools();
    awaitTask(withTool->startUp());
    // One bundle present causes exactly one lookup.
    EXPECT_EQ(teamLookups, 1);
    EXPECT_EQ(withTool->installed().keys(), QStringList{"clip-tool"});
}

TEST_F(InstalledRecordsTest, AnUnsettledJournalBecomesTheStartUpMessageAndStays)
{
    ASSERT_TRUE(QDir().mkpath(toolsFolder()));
    // The journal's destination lies in the tools folder while its source lies outside it.
    const ToolPackageSwap::Journal journal{QStringLiteral("/elsewhere/clip-tool.app"), toolsFolder() + QStringLiteral("/clip-tool.app"),
                                           QString(), false, 1, 0};
    ASSERT_TRUE(ToolPackageSwap::writeJournal(journal, ToolPackageSwap::journalPath(journal.destinationPath)));
    auto tools = makeTools();
    awaitTask(tools->startUp());
    // The message names the tools folder and, for each journal, its file name followed by the
    // recovery text.
    EXPECT_EQ(tools->standaloneInstallMessageText(),
              "Some interrupted tool installations need attention. Existing packages and recovery copies were preserved in "
                  + toolsFolder()
                  + ". Recovery details: .kelmar-package-clip-tool.app.json: The installed companion changed unexpectedly. No package "
                    "was replaced; refresh the catalog and try again.");
    // Start-up only reports the journal; it must remain on disk for recovery.
    EXPECT_TRUE(QFileInfo::exists(ToolPackageSwap::journalPath(journal.destinationPath)));
}

} // namespace
} // namespace kelmar
