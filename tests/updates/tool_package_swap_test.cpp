/*
 * Tests for ToolPackageSwap, which installs a candidate bundle over a tool in the Tools folder. It
 * writes a journal beside the destination, exchanges candidate and destination, and moves the
 * previous bundle to a Foo.previous-<UUID>.app side name. It then runs the caller's commit and
 * removes the journal. On a failed commit the previous bundle goes back and the new one is kept as
 * Foo.failed-<UUID>.app. recoverAll reads leftover journals and settles each state they describe.
 * The last suite kills a separate driver process after each step and checks that a recovery run
 * leaves one trusted Foo.app and keeps the previous bundle.
 */
#include "platform/app_bundle.h"
#include "support/signing_fixtures.h"
#include "support/test_bundles.h"
#include "updates/code_signing_checks.h"
#include "updates/tool_package_swap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kelmar {
namespace {

using testing::builtProgram;
using testing::ProgramRun;
using testing::runProgram;

// Side names carry an upper-case UUID in this form; beside builds its pattern from this one.
const QRegularExpression uuidPattern(QStringLiteral("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"));

// A Tools folder with signed bundles of one companion: "Foo.app" is installed (1.0) and
// "Foo.incoming.app" is the candidate (2.0) beside it.
class ToolPackageSwapTest : public ::testing::Test {
public:
    QTemporaryDir root;
    // These paths are initialised in declaration order from root, so root must stay declared
    // first.
    QString tools = root.filePath(QStringLiteral("Tools"));
    QString destination = tools + QStringLiteral("/Foo.app");
    QString candidate = tools + QStringLiteral("/Foo.incoming.app");
    QString marker = root.filePath(QStringLiteral("records.json"));

    // Bundles are created inside tools, so the folder must exist before any test body runs.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(tools)); }
    // Clears the failure-injection variable so a step failure set by one test cannot reach later
    // tests in the same process.
    void TearDown() override { qunsetenv("KELMAR_TOOL_SWAP_FAIL_AT"); }

    // Every bundle shares identifier com.kelmar.foo and executable Foo and differs only in
    // version, so the version shows which bundle lies where. Each is signed by the shared test
    // authority so strict verification can pass.
    static void makeBundle(const QString& path, const QString& version)
    {
        testing::TestBundleContents contents;
        contents.identifier = QStringLiteral("com.kelmar.foo");
        contents.version = version;
        contents.executableName = QStringLiteral("Foo");
        testing::makeTestBundle(path, contents);
        testing::signTestBundle(path, testing::TestSigningAuthority::shared().signer());
    }
    void installPrevious() { makeBundle(destination, QStringLiteral("1.0")); }
    void makeCandidate() { makeBundle(candidate, QStringLiteral("2.0")); }

    // The version of a bundle whose signature verifies; "" otherwise.
    static QString trustedVersion(const QString& path)
    {
        if (!CodeSigningChecks::verifyDeepStrict(path))
            return {};
        const auto bundle = AppBundle::open(path);
        return bundle ? bundle->shortVersion().value_or(QString()) : QString();
    }

    // Hidden entries are included so the dot-prefixed journal and temporary journals count.
    // Entries are sorted by name.
    QStringList entries() const { return QDir(tools).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name); }
    // The bundles beside Foo.app whose names carry the word, e.g. "previous".
    QStringList beside(const QString& word) const
    {
        // With word "previous" this matches "Foo.previous-<UUID>.app" and nothing else.
        return entries().filter(QRegularExpression(QStringLiteral("^Foo\\.") + word + u'-' + uuidPattern.pattern()
                                                   + QStringLiteral("\\.app$")));
    }
    QString journal() const { return ToolPackageSwap::journalPath(destination); }

    // Stands in as the commit step: it creates the marker file so a test can tell whether the
    // commit ran, or fails if the file cannot be opened.
    ToolPackageSwap::Commit commitWritingMarker()
    {
        return [this]() -> Expected<void, QString> {
            QFile file(marker);
            if (!file.open(QIODevice::WriteOnly))
                return unexpected(QStringLiteral("cannot write"));
            return {};
        };
    }
};

TEST_F(ToolPackageSwapTest, JournalAndSideNamesLieBesideTheDestination)
{
    installPrevious();
    makeCandidate();
    EXPECT_EQ(journal(), tools + QStringLiteral("/.kelmar-package-Foo.app.json"));

    // On success replace yields an optional path; here it holds the parked previous bundle, which
    // must sit in tools under a previous side name.
    const auto replaced = ToolPackageSwap::replace(candidate, destination, commitWritingMarker());
    ASSERT_TRUE(replaced) << replaced.error().description().toStdString();
    ASSERT_TRUE(replaced->has_value());
    EXPECT_EQ(QFileInfo(**replaced).path(), tools);
    EXPECT_EQ(beside(QStringLiteral("previous")), QStringList{QFileInfo(**replaced).fileName()});
    EXPECT_EQ(trustedVersion(destination), "2.0");
    EXPECT_EQ(trustedVersion(**replaced), "1.0");
    EXPECT_TRUE(QFileInfo::exists(marker));
    // The journal is gone after success, leaving only the new bundle in place and the parked old
    // one.
    EXPECT_EQ(entries(), QStringList({"Foo.app", QFileInfo(**replaced).fileName()}));
}

TEST_F(ToolPackageSwapTest, JournalRoundTripsAndRefusesMissingOrMistypedFields)
{
    // Fields in order: candidate path, destination path, recovery path, hadPrevious, candidate
    // inode, previous inode. The rejected texts omit previousInode, give hadPrevious as text, use
    // a negative inode, or are not an object.
    const ToolPackageSwap::Journal journal{"/a/C.app", "/a/D.app", "", false, 12, 0};
    const auto decoded = ToolPackageSwap::Journal::decode(journal.encoded());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, journal);
    for (const char* bad : {R"({"candidatePath":"/a/C.app","destinationPath":"/a/D.app","recoveryPath":"","hadPrevious":false,"candidateInode":12})",
                            R"({"candidatePath":"/a/C.app","destinationPath":"/a/D.app","recoveryPath":"","hadPrevious":"no","candidateInode":12,"previousInode":0})",
                            R"({"candidatePath":"/a/C.app","destinationPath":"/a/D.app","recoveryPath":"","hadPrevious":false,"candidateInode":-1,"previousInode":0})",
                            "[]", "not json"})
        EXPECT_FALSE(ToolPackageSwap::Journal::decode(bad)) << bad;
}

TEST_F(ToolPackageSwapTest, AFailingCommitPutsThePreviousBundleBackAndKeepsTheNewOneAsFailed)
{
    installPrevious();
    makeCandidate();
    // The commit error text must reach the caller unchanged as the error description.
    const auto replaced = ToolPackageSwap::replace(candidate, destination, [] { return Expected<void, QString>(unexpected(QStringLiteral("The records could not be saved."))); });
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().description(), "The records could not be saved.");
    EXPECT_EQ(trustedVersion(destination), "1.0");
    const QStringList failed = beside(QStringLiteral("failed"));
    ASSERT_EQ(failed.size(), 1) << entries().join(u' ').toStdString();
    EXPECT_EQ(trustedVersion(tools + u'/' + failed.first()), "2.0");
    EXPECT_FALSE(QFileInfo::exists(journal()));
    // Only Foo.app and the failed copy remain; the candidate path and journal are both gone.
    EXPECT_EQ(entries().size(), 2) << entries().join(u' ').toStdString();
}

TEST_F(ToolPackageSwapTest, AFailingCommitOfAFirstInstallRemovesOnlyTheCandidate)
{
    makeCandidate();
    // With no previous bundle, a failed commit must leave the folder empty rather than keep a
    // failed copy.
    const auto replaced = ToolPackageSwap::replace(candidate, destination, [] { return Expected<void, QString>(unexpected(QStringLiteral("no"))); });
    ASSERT_FALSE(replaced);
    EXPECT_TRUE(entries().isEmpty()) << entries().join(u' ').toStdString();
}

// A failure after the exchange but before the previous bundle reached its recovery name:
// the previous bundle lies at the candidate path and must be exchanged back into place
// before the journal goes.
TEST_F(ToolPackageSwapTest, AFailureBeforeParkingExchangesThePreviousBundleBack)
{
    installPrevious();
    makeCandidate();
    // Injects a failure at the step that moves the previous bundle to its recovery name.
    qputenv("KELMAR_TOOL_SWAP_FAIL_AT", "park");
    const auto replaced = ToolPackageSwap::replace(candidate, destination, commitWritingMarker());
    ASSERT_FALSE(replaced);
    EXPECT_EQ(trustedVersion(destination), "1.0");
    EXPECT_FALSE(QFileInfo::exists(journal()));
    EXPECT_FALSE(QFileInfo::exists(marker)) << "the commit ran";
    EXPECT_EQ(entries(), QStringList{"Foo.app"});
}

TEST_F(ToolPackageSwapTest, AnExchangeThatCannotHappenLeavesThePreviousBundleAndRemovesNoUnknownItem)
{
    installPrevious();
    // The folder is made and then deleted so the candidate path names nothing when replace runs.
    // The commit is built beforehand so only the exchange can fail.
    ASSERT_TRUE(QDir().mkpath(candidate)); // an empty folder that vanishes before the exchange
    const ToolPackageSwap::Commit commit = commitWritingMarker();
    ASSERT_TRUE(QDir(candidate).removeRecursively());
    const auto replaced = ToolPackageSwap::replace(candidate, destination, commit);
    ASSERT_FALSE(replaced);
    EXPECT_TRUE(replaced.error().description().startsWith("The package could not be atomically installed: "))
        << replaced.error().description().toStdString();
    EXPECT_EQ(trustedVersion(destination), "1.0");
    EXPECT_EQ(entries(), QStringList{"Foo.app"});
}

// Journals written by hand describe the states recovery must settle.
struct RecoveryCase {
    const char* name;
    bool hadPrevious;
    // The letters pick which bundle makeBundle puts at each path: 1.0, 2.0 or 9.0, or nothing for
    // '-'.
    char atDestination; // what lies there: 'p' previous, 'c' candidate, 'u' unknown, '-' nothing
    char atCandidate;   // same letters
    char atRecovery;    // same letters
    bool knownCandidateInode;
    // After recovery: the version at Foo.app ("" = nothing), which side names exist.
    const char* versionInPlace;
    int interrupted;
    int previous;
    int failed;
};

void PrintTo(const RecoveryCase& c, std::ostream* out)
{
    *out << c.name;
}

class ToolPackageRecoveryTest : public ToolPackageSwapTest, public ::testing::WithParamInterface<RecoveryCase> {};

TEST_P(ToolPackageRecoveryTest, SettlesTheStateAndRemovesTheJournal)
{
    const RecoveryCase& c = GetParam();
    // A fixed UUID gives a recovery name that beside("previous") still matches.
    const QString recovery = tools + QStringLiteral("/Foo.previous-11111111-2222-3333-4444-555555555555.app");
    const auto place = [&](char what, const QString& path) {
        if (what == 'p')
            makeBundle(path, QStringLiteral("1.0"));
        else if (what == 'c')
            makeBundle(path, QStringLiteral("2.0"));
        else if (what == 'u')
            makeBundle(path, QStringLiteral("9.0"));
    };
    place(c.atDestination, destination);
    place(c.atCandidate, candidate);
    place(c.atRecovery, recovery);
    // lstat does not follow a link at the path. A missing item gives inode 0.
    const auto inode = [](const QString& path) -> quint64 {
        struct stat status {};
        return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
    };
    // Finds the first slot holding the letter and returns the inode of what lies there, so the
    // journal records the real inode of the candidate or previous bundle.
    const auto inodeOfWhat = [&](char what) -> quint64 {
        for (const auto& [letter, path] : {std::pair{c.atDestination, destination}, {c.atCandidate, candidate}, {c.atRecovery, recovery}})
            if (letter == what)
                return inode(path);
        return 12345678; // an inode that is nowhere
    };
    // The recovery path and previous inode are set only for an update. An unknown candidate inode
    // is written as 0.
    ToolPackageSwap::Journal journal{candidate, destination, c.hadPrevious ? recovery : QString(), c.hadPrevious,
                                     c.knownCandidateInode ? inodeOfWhat('c') : 0, c.hadPrevious ? inodeOfWhat('p') : 0};
    ASSERT_TRUE(ToolPackageSwap::writeJournal(journal, ToolPackageSwapTest::journal()));

    // recoverAll returns a list of issue texts; an empty list means every journal was settled.
    EXPECT_TRUE(ToolPackageSwap::recoverAll(tools).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(ToolPackageSwapTest::journal()));
    EXPECT_EQ(trustedVersion(destination), QLatin1String(c.versionInPlace));
    EXPECT_EQ(beside(QStringLiteral("interrupted")).size(), c.interrupted) << entries().join(u' ').toStdString();
    EXPECT_EQ(beside(QStringLiteral("previous")).size(), c.previous) << entries().join(u' ').toStdString();
    EXPECT_EQ(beside(QStringLiteral("failed")).size(), c.failed) << entries().join(u' ').toStdString();
    if (c.hadPrevious) {
        // The previous bundle is never deleted: it is in place or under a side name.
        int previousCopies = trustedVersion(destination) == "1.0";
        for (const QString& name : entries())
            previousCopies += name != "Foo.app" && trustedVersion(tools + u'/' + name) == "1.0";
        EXPECT_EQ(previousCopies, 1) << entries().join(u' ').toStdString();
    }
}

// Example traces. BeforeTheExchange keeps 1.0 in place and sets the candidate aside as
// interrupted. ExchangedNotParked keeps 2.0 and moves 1.0 from the candidate path to a previous
// name. UnknownInPlacePreviousParked puts 1.0 back and sets the unknown 9.0 aside as failed.
// FirstInstallPlaceTakenByAnother leaves the unknown 9.0 in place and sets the candidate aside as
// interrupted.
INSTANTIATE_TEST_SUITE_P(
    States, ToolPackageRecoveryTest,
    ::testing::Values(
        // name, hadPrevious, destination, candidate path, recovery path, known candidate inode, result
        RecoveryCase{"BeforeTheExchange", true, 'p', 'c', '-', true, "1.0", 1, 0, 0},
        RecoveryCase{"ExchangedNotParked", true, 'c', 'p', '-', true, "2.0", 0, 1, 0},
        RecoveryCase{"Parked", true, 'c', '-', 'p', true, "2.0", 0, 1, 0},
        RecoveryCase{"UnknownInPlacePreviousParked", true, 'u', '-', 'p', true, "1.0", 0, 0, 1},
        RecoveryCase{"DestinationGonePreviousParked", true, '-', 'c', 'p', true, "1.0", 1, 0, 0},
        RecoveryCase{"DestinationGonePreviousAtCandidatePath", true, '-', 'p', '-', true, "1.0", 0, 0, 0},
        RecoveryCase{"FirstInstallBeforeTheExchange", false, '-', 'c', '-', true, "2.0", 0, 0, 0},
        RecoveryCase{"FirstInstallUnknownCandidateInode", false, '-', 'c', '-', false, "2.0", 0, 0, 0},
        RecoveryCase{"FirstInstallDone", false, 'c', '-', '-', true, "2.0", 0, 0, 0},
        RecoveryCase{"FirstInstallPlaceTakenByAnother", false, 'u', 'c', '-', true, "9.0", 1, 0, 0}),
    [](const ::testing::TestParamInfo<RecoveryCase>& info) { return std::string(info.param.name); });

// The journal names a candidate in another folder. Recovery reports one issue prefixed with the
// journal's file name, keeps the journal, and moves neither bundle.
TEST_F(ToolPackageSwapTest, AJournalPointingOutsideItsFolderIsLeftAndReported)
{
    installPrevious();
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("Foo.app"));
    makeBundle(outside, QStringLiteral("2.0"));
    const ToolPackageSwap::Journal journal{outside, destination, "", false, 1, 0};
    ASSERT_TRUE(ToolPackageSwap::writeJournal(journal, ToolPackageSwapTest::journal()));

    const QStringList issues = ToolPackageSwap::recoverAll(tools);
    EXPECT_EQ(issues, QStringList{".kelmar-package-Foo.app.json: The installed companion changed unexpectedly. No package was "
                                  "replaced; refresh the catalog and try again."});
    EXPECT_TRUE(QFileInfo::exists(ToolPackageSwapTest::journal()));
    EXPECT_EQ(trustedVersion(destination), "1.0");
    EXPECT_EQ(trustedVersion(outside), "2.0");
}

// A journal name with a .tmp-<UUID> suffix is skipped and left, though its content is not valid
// JSON. A missing folder yields no issues; a plain file yields exactly one.
TEST_F(ToolPackageSwapTest, TemporaryJournalsAreIgnoredAndAnUnlistableFolderGivesOneIssue)
{
    installPrevious();
    QFile temporary(tools + QStringLiteral("/.kelmar-package-Foo.app.json.tmp-11111111-2222-3333-4444-555555555555"));
    ASSERT_TRUE(temporary.open(QIODevice::WriteOnly));
    temporary.write("{");
    temporary.close();
    EXPECT_TRUE(ToolPackageSwap::recoverAll(tools).isEmpty());
    EXPECT_TRUE(temporary.exists());
    EXPECT_TRUE(ToolPackageSwap::recoverAll(root.filePath(QStringLiteral("missing"))).isEmpty());

    const QString notAFolder = root.filePath(QStringLiteral("file"));
    QFile file(notAFolder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(ToolPackageSwap::recoverAll(notAFolder),
              QStringList{"Cannot inspect recovery directory " + notAFolder + ": it is not a folder. Existing packages were left untouched."});
}

// The swap runs in its own process, killed right after each step; a recovery run must
// always leave exactly one trusted bundle in place and keep the previous one.
struct SwapCrashCase {
    const char* step;
    bool hadPrevious;
    // Whether recovery should end with 2.0 at Foo.app rather than 1.0.
    bool newBuildInPlace;
    bool committed; // the commit ran before the crash
};

void PrintTo(const SwapCrashCase& c, std::ostream* out)
{
    *out << c.step << (c.hadPrevious ? " (update)" : " (first install)");
}

class ToolPackageSwapCrashTest : public ToolPackageSwapTest, public ::testing::WithParamInterface<SwapCrashCase> {};

TEST_P(ToolPackageSwapCrashTest, RecoveryFinishesOrUndoesTheSwap)
{
    const SwapCrashCase& c = GetParam();
    if (c.hadPrevious)
        installPrevious();
    makeCandidate();
    // Locates the helper program that runs replace and recover-all outside this test process.
    const QString driver = builtProgram(QStringLiteral("updates/kelmar_tool_swap_driver"));

    // The marker path is the commit's output, and the environment variable names the step after
    // which the driver is killed.
    const ProgramRun crashed = runProgram(driver, {"replace", candidate, destination, marker},
                                          {QStringLiteral("KELMAR_TOOL_SWAP_CRASH_AFTER=") + c.step});
    // The driver must be killed, not exit, or the step named in the case was never reached.
    ASSERT_TRUE(crashed.crashed) << "exit " << crashed.exitCode << ": " << crashed.standardError.toStdString();
    EXPECT_EQ(QFileInfo::exists(marker), c.committed);

    const ProgramRun recovery = runProgram(driver, {"recover-all", tools});
    ASSERT_EQ(recovery.exitCode, 0) << recovery.standardError.toStdString();
    EXPECT_TRUE(recovery.standardOutput.isEmpty()) << recovery.standardOutput.toStdString();

    EXPECT_FALSE(QFileInfo::exists(journal()));
    const QStringList all = entries();
    // Exactly one Foo.app may exist after recovery.
    EXPECT_EQ(all.filter(QRegularExpression(QStringLiteral("^Foo\\.app$"))).size(), 1);
    EXPECT_EQ(trustedVersion(destination), c.newBuildInPlace ? "2.0" : "1.0") << all.join(u' ').toStdString();
    if (!c.hadPrevious) {
        EXPECT_EQ(all, QStringList{"Foo.app"});
        return;
    }
    // An update ends with Foo.app plus one side bundle.
    ASSERT_EQ(all.size(), 2) << all.join(u' ').toStdString();
    // Entries sort by name, and "Foo.app" sorts before "Foo.interrupted-…" and "Foo.previous-…"
    // ('a' before 'i' and 'p'), so the last entry is the side bundle.
    const QString other = tools + u'/' + all.last();
    if (c.newBuildInPlace) {
        EXPECT_EQ(beside(QStringLiteral("previous")).size(), 1) << all.join(u' ').toStdString();
        EXPECT_EQ(trustedVersion(other), "1.0");
    } else {
        EXPECT_EQ(beside(QStringLiteral("interrupted")).size(), 1) << all.join(u' ').toStdString();
        EXPECT_EQ(trustedVersion(other), "2.0");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ToolPackageSwapCrashTest,
    ::testing::Values(SwapCrashCase{"journal-written", true, false, false}, SwapCrashCase{"exchanged", true, true, false},
                      SwapCrashCase{"exchange-synced", true, true, false}, SwapCrashCase{"previous-parked", true, true, false},
                      SwapCrashCase{"committed", true, true, true}, SwapCrashCase{"journal-removed", true, true, true},
                      SwapCrashCase{"journal-written", false, true, false}, SwapCrashCase{"exchanged", false, true, false},
                      SwapCrashCase{"exchange-synced", false, true, false}, SwapCrashCase{"committed", false, true, true},
                      SwapCrashCase{"journal-removed", false, true, true}),
    [](const ::testing::TestParamInfo<SwapCrashCase>& info) {
        // Hyphens are removed because gtest names must be identifiers; "exchange-synced" with an
        // update becomes "exchangesyncedUpdate".
        return QString::fromLatin1(info.param.step).remove(u'-').toStdString() + (info.param.hadPrevious ? "Update" : "FirstInstall");
    });

} // namespace
} // namespace kelmar
