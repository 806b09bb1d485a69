/*
 * Tests the store's app release check against a local HTTPS host serving the release catalog. A
 * parameterised table applies one edit to a valid catalog entry and states the message, flow state
 * and history record it must produce. Further tests cover transport and format failures that keep
 * an already offered release, redirects, an untrusted TLS root, a missing release host, the daily
 * automatic check, the fifty-record history cap, and storing the automatic choice. Each test
 * builds a store from the shared defaults and runs the fixture's check.
 */
#include "release_host_fixture.h"
#include "support/await_task.h"
#include "updates/app_release_record.h"
#include "updates/tool_store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

using kelmar::AppReleaseRecord;
using kelmar::HostUpdateFlowState;
using kelmar::ToolStore;
using kelmar::testing::awaitTask;
using kelmar::testing::catalogPath;
using kelmar::testing::now;
using kelmar::testing::one;
using kelmar::testing::ReleaseCheck;
using nlohmann::json;

namespace {

// The table refers to these messages by address, and the test body compares the addresses to tell
// an offer, up-to-date and failure apart.
const QString sourceFailure = QStringLiteral("Could not check the official release source. Try again when online.");
const QString noRelease = QStringLiteral("No release is published for this Kelmar application yet.");
const QString untrusted = QStringLiteral("The published release does not match this installation’s trusted signing "
                                         "certificate or trusted publisher policy.");
const QString incomplete = QStringLiteral("The published release is incomplete or incompatible: check architecture, "
                                          "minimum system version, ZIP URL, size and SHA-256.");
const QString newer110 = QStringLiteral(
    "Version 1.10 is available. Choose Install Update to download, verify and install inside the app.");
const QString current19 = QStringLiteral("This app installation is up to date (version 1.9).");

// A null history means the check must leave no history record.
struct CatalogCase {
    const char* name;
    std::function<json(json)> change; // applied to one valid entry; the result is the applications array
    const QString* message;
    const char* history; // nullptr: no record
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const CatalogCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::vector<CatalogCase> catalogCases = {
    {"newer", [](json e) { return one(e); }, &newer110, "Update 1.10 available"},
    {"noEntry", [](json e) { e["applicationID"] = "com.kelmar.other"; return one(e); }, &noRelease, "No published update"},
    {"unpublished", [](json e) { e["distributionStatus"] = "draft"; return one(e); }, &noRelease, "No published update"},
    {"firstEntryDecides",
     [](json e) {
         // A withdrawn copy placed before the valid entry: only the first entry for the app is
         // judged, so the valid one after it is never offered.
         json draft = e;
         draft["distributionStatus"] = "withdrawn";
         return json::array({draft, e});
     },
     &noRelease, "No published update"},
    {"notNotarized", [](json e) { e["codeSigning"]["notarized"] = false; return one(e); }, &untrusted, nullptr},
    {"lowerCaseTeam", [](json e) { e["codeSigning"]["teamID"] = "ab12cd34ef"; return one(e); }, &untrusted, nullptr},
    {"pinOfAnotherCertificate",
     [](json e) {
         // A certificate pin that does not match the signer and no notarization leave nothing to
         // trust, so the release is refused. Trust refusals add no history record.
         e["codeSigning"] = {{"mode", "same-certificate"}, {"certificateSHA256", std::string(64, 'b')}, {"notarized", false}};
         return one(e);
     },
     &untrusted, nullptr},
    {"pinElseTeam",
     [](json e) {
         // A pin that does not match, but with the entry's other signing fields still present: the
         // release is still offered.
         e["codeSigning"]["mode"] = "same-certificate";
         e["codeSigning"]["certificateSHA256"] = std::string(64, 'b');
         return one(e);
     },
     &newer110, "Update 1.10 available"},
    {"otherArchitecture", [](json e) { e["architectures"] = {"arm64"}; return one(e); }, &incomplete, "No published update"},
    {"systemTooOld", [](json e) { e["minimumMacOSVersion"] = "12.10"; return one(e); }, &incomplete, "No published update"},
    {"noDownloadURL", [](json e) { e.erase("downloadURL"); return one(e); }, &incomplete, "No published update"},
    {"plainHttpArchive",
     [](json e) {
         e["downloadURL"] = "http://127.0.0.1/tools/Kelmar.zip";
         return one(e);
     },
     &incomplete, "No published update"},
    {"archiveOutsideTools",
     [](json e) {
         // Swaps the 7-character "/tools/" for "/other/". The archive must sit under /tools/ on
         // the release host.
         std::string url = e["downloadURL"];
         e["downloadURL"] = url.replace(url.find("/tools/"), 7, "/other/");
         return one(e);
     },
     &incomplete, "No published update"},
    {"archiveClimbingOutOfTools",
     [](json e) {
         std::string url = e["downloadURL"];
         // Inserts ".." after "/tools/", so the path climbs out of the folder while still
         // containing "/tools/".
         e["downloadURL"] = url.replace(url.find("/tools/"), 7, "/tools/../");
         return one(e);
     },
     &incomplete, "No published update"},
    {"archiveOnAnotherHost", [](json e) { e["downloadURL"] = "https://localhost/tools/Kelmar.zip"; return one(e); }, &incomplete,
     "No published update"},
    {"emptyArchive", [](json e) { e["fileSize"] = 0; return one(e); }, &incomplete, "No published update"},
    {"archiveTooLarge", [](json e) { e["fileSize"] = 1'500'000'001LL; return one(e); }, &incomplete, "No published update"},
    {"largestArchive", [](json e) { e["fileSize"] = 1'500'000'000LL; return one(e); }, &newer110, "Update 1.10 available"},
    {"shortDigest", [](json e) { e["sha256"] = std::string(63, 'a'); return one(e); }, &incomplete, "No published update"},
    {"buildNotDigits", [](json e) { e["build"] = "5a"; return one(e); }, &incomplete, "No published update"},
    // A final line feed is not part of a number, digest or team.
    {"digestWithLineFeed", [](json e) { e["sha256"] = std::string(64, 'a') + "\n"; return one(e); }, &incomplete,
     "No published update"},
    {"buildWithLineFeed", [](json e) { e["build"] = "110\n"; return one(e); }, &incomplete, "No published update"},
    {"teamWithLineFeed", [](json e) { e["codeSigning"]["teamID"] = "AB12CD34EF\n"; return one(e); }, &untrusted, nullptr},
    {"equalIsCurrent",
     [](json e) {
         // The running app is 1.9 build 9. An equal version and build is current, while 1.8 with
         // build 5 is older by version, so the version is compared before the build. Versions
         // compare as numbers: 1.10 beats 1.9.
         e["version"] = "1.9";
         e["build"] = "9";
         return one(e);
     },
     &current19, "Up to date"},
    {"olderIsCurrent",
     [](json e) {
         e["version"] = "1.8";
         return one(e);
     },
     &current19, "Up to date"},
};

// Parameterised over catalogCases, with the ReleaseCheck fixture's host, defaults and store
// factory.
class CatalogTable : public ReleaseCheck, public ::testing::WithParamInterface<CatalogCase> {};

TEST_P(CatalogTable, JudgesTheEntryForTheRunningApplication)
{
    const CatalogCase& c = GetParam();
    host.serve(catalogPath, catalogOf(c.change(entry())));
    auto store = makeStore();
    EXPECT_EQ(check(*store), *c.message);
    EXPECT_FALSE(store->isCheckingAppUpdate());
    // An offer is recognised by pointer identity with newer110, not by comparing text.
    const bool offered = c.message == &newer110;
    EXPECT_EQ(store->availableAppUpdate().has_value(), offered);
    if (offered)
        EXPECT_EQ(store->hostUpdateState(), HostUpdateFlowState::updateAvailable("1.10", "5"));
    else if (c.message == &current19)
        EXPECT_EQ(store->hostUpdateState(), HostUpdateFlowState::upToDate());
    else
        EXPECT_EQ(store->hostUpdateState(), HostUpdateFlowState::failed(*c.message));
    if (c.history) {
        ASSERT_EQ(store->appReleaseHistory().size(), 1u);
        EXPECT_EQ(store->appReleaseHistory().front().result, QString::fromLatin1(c.history));
    } else {
        EXPECT_TRUE(store->appReleaseHistory().empty());
    }
    // Every case, failures included, records the check time as the fixed clock value.
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("kelmar.updates.lastAutomaticCheck"), 0), now);
    EXPECT_EQ(host.lastAcceptHeader(), "application/json");
}

INSTANTIATE_TEST_SUITE_P(Cases, CatalogTable, ::testing::ValuesIn(catalogCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReleaseCheck, ABuildNumberDecidesBetweenEqualVersions)
{
    json e = entry();
    e["version"] = "1.9";
    e["build"] = "10";
    host.serve(catalogPath, catalogOf(one(e)));
    auto store = makeStore();
    EXPECT_EQ(check(*store), QStringLiteral("Version 1.9 is available. Choose Install Update to download, verify and "
                                            "install inside the app."));
}

TEST_F(ReleaseCheck, AnswersThatAreNoUsableCatalogAreOneSourceFailureAndKeepAnOfferedRelease)
{
    host.serve(catalogPath, catalogOf(one(entry())));
    auto store = makeStore();
    ASSERT_EQ(check(*store), newer110);

    // The catalog is padded with trailing spaces to exactly 256,000 bytes, which leaves it valid
    // JSON. One more space is over the limit.
    QByteArray atLimit = catalogOf(one(entry()));
    atLimit.append(QByteArray(256'000 - atLimit.size(), ' '));
    const QByteArray overLimit = atLimit + ' ';
    json schemaTwo = {{"schemaVersion", 2}, {"applications", one(entry())}};
    json mistyped = entry();
    mistyped["fileSize"] = "1024";

    const struct {
        const char* name;
        std::function<void()> arrange;
    } failures[] = {
        {"256,001 bytes", [&] { host.serve(catalogPath, overLimit); }},
        {"server error", [&] { host.serve(catalogPath, catalogOf(one(entry())), 500); }},
        {"not JSON", [&] { host.serve(catalogPath, "{\"schemaVersion\": 1, "); }},
        {"schema 2", [&] { host.serve(catalogPath, QByteArray::fromStdString(schemaTwo.dump())); }},
        {"mistyped field", [&] { host.serve(catalogPath, catalogOf(one(mistyped))); }},
        {"off-host redirect",
         [&] {
             host.serve(QStringLiteral("/elsewhere.json"), catalogOf(one(entry())));
             host.redirect(catalogPath, QUrl(QStringLiteral("https://localhost:%1/elsewhere.json").arg(host.port())));
         }},
        {"http redirect",
         [&] { host.redirect(catalogPath, QUrl(QStringLiteral("http://127.0.0.1:%1/elsewhere.json").arg(host.port()))); }},
    };
    // Every failure gives the same source-failure line and state, keeps the release offered by the
    // first check, and puts "Check failed" at the front of the history.
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.name);
        failure.arrange();
        EXPECT_EQ(check(*store), sourceFailure);
        EXPECT_EQ(store->hostUpdateState(), HostUpdateFlowState::failed(sourceFailure));
        EXPECT_TRUE(store->availableAppUpdate().has_value()) << "a failed source keeps the offered release";
        EXPECT_EQ(store->appReleaseHistory().front().result, QStringLiteral("Check failed"));
    }
    EXPECT_FALSE(host.requestedPaths().contains(QStringLiteral("/elsewhere.json"))) << "a refused redirect is never followed";

    host.serve(catalogPath, atLimit);
    EXPECT_EQ(check(*store), newer110) << "exactly 256,000 bytes are accepted";
}

TEST_F(ReleaseCheck, ARedirectWithinTheReleaseOriginIsFollowed)
{
    host.serve(QStringLiteral("/moved.json"), catalogOf(one(entry())));
    host.redirect(catalogPath, host.url(QStringLiteral("/moved.json")));
    auto store = makeStore();
    EXPECT_EQ(check(*store), newer110);
}

TEST_F(ReleaseCheck, AHostWhoseCertificateIsNotTrustedIsASourceFailure)
{
    host.serve(catalogPath, catalogOf(one(entry())));
    // Removing the test root means the host's certificate is not trusted. The variable is restored
    // before asserting, so a failing expectation does not leave it unset for later tests.
    const QByteArray trusted = qgetenv("KELMAR_TEST_TLS_ROOT");
    qunsetenv("KELMAR_TEST_TLS_ROOT");
    auto store = makeStore();
    const QString message = check(*store);
    qputenv("KELMAR_TEST_TLS_ROOT", trusted);
    EXPECT_EQ(message, sourceFailure);
}

TEST_F(ReleaseCheck, WithoutAReleaseHostUpdatesAreNotConfigured)
{
    // Without a release host no request is made, no history is added and no check time is stored.
    defaults.remove(QStringLiteral("kelmar.updates.releaseHost"));
    auto store = makeStore();
    EXPECT_EQ(check(*store), QStringLiteral("Updates are not configured: no release host is set."));
    EXPECT_TRUE(store->appReleaseHistory().empty());
    EXPECT_FALSE(defaults.contains(QStringLiteral("kelmar.updates.lastAutomaticCheck")));
    EXPECT_FALSE(store->isCheckingAppUpdate());
}

TEST_F(ReleaseCheck, TheAutomaticCheckRunsOnlyWhenOnAndADayHasPassed)
{
    host.serve(catalogPath, catalogOf(one(entry())));
    const struct {
        std::optional<bool> automatic;
        double lastCheck; // 0: never
        bool checks;
    } cases[] = {
        {std::nullopt, 0, false}, {false, 0, false}, {true, 0, true}, {true, now - 86'399, false}, {true, now - 86'400, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "automatic " << c.automatic.value_or(false) << " last " << c.lastCheck);
        defaults.remove(QStringLiteral("kelmar.updates.automatic"));
        if (c.automatic)
            defaults.setBool(QStringLiteral("kelmar.updates.automatic"), *c.automatic);
        defaults.setDouble(QStringLiteral("kelmar.updates.lastAutomaticCheck"), c.lastCheck);
        auto store = makeStore();
        const qsizetype before = host.requestedPaths().size();
        awaitTask(store->checkForAppUpdateIfDue());
        // A check is detected by whether the host received any new request.
        EXPECT_EQ(host.requestedPaths().size() > before, c.checks);
    }
}

TEST_F(ReleaseCheck, TheHistoryKeepsTheNewestFiftyAcrossRestarts)
{
    // Stored history that does not decode as a list reads as empty.
    defaults.setData(QStringLiteral("kelmar.updates.history"), "not a list");
    EXPECT_TRUE(makeStore()->appReleaseHistory().empty());

    // Fifty old records. After one more check the count is still 50, and the new record is first,
    // so the oldest is dropped.
    std::vector<AppReleaseRecord> old(50, AppReleaseRecord{"com.kelmar.clipboard", "1.0", "1", 1.0, "Up to date"});
    defaults.setData(QStringLiteral("kelmar.updates.history"), AppReleaseRecord::encodeList(old));
    host.serve(catalogPath, catalogOf(one(entry())));
    auto store = makeStore();
    check(*store);
    const auto stored = AppReleaseRecord::decodeList(*defaults.dataValue(QStringLiteral("kelmar.updates.history")));
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 50u);
    // The record's time is the clock value less a fixed 978,307,200, so stored times use a
    // different zero from the clock the store reads.
    EXPECT_EQ(stored->front(), (AppReleaseRecord{"com.kelmar.clipboard", "1.9", "9", now - 978'307'200, "Update 1.10 available"}));
    // A new store reads back the same list, in the same order.
    EXPECT_EQ(makeStore()->appReleaseHistory(), *stored);
}

TEST_F(ReleaseCheck, TheAutomaticChoiceIsStoredEvenWhenUnchanged)
{
    auto store = makeStore();
    EXPECT_FALSE(store->automaticAppUpdatesEnabled());
    // Writing false while it is already false must still create the key in the defaults.
    store->setAutomaticAppUpdatesEnabled(false);
    EXPECT_EQ(defaults.boolValue(QStringLiteral("kelmar.updates.automatic")), false);
    store->setAutomaticAppUpdatesEnabled(true);
    EXPECT_TRUE(makeStore()->automaticAppUpdatesEnabled());
}

} // namespace
