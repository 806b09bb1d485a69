/*
 * Exercises UpdateTransaction, the journal-driven exchange between an installed bundle and a
 * candidate staged beside it, by calling it directly in the test process. The fixture lays out an
 * Applications folder with fixed app, candidate and backup paths, builds signed or unsigned test
 * bundles there, and writes journals through writeDurably. Each test then calls commit, markReady,
 * recover or rollback and checks which version ends up at each path, what was parked as
 * "interrupted" or "failed", and whether the journal survived. The last test watches file openings
 * with inotify to show that the trust readers check a signature before reading a bundle's Info
 * file.
 */
#include "installer/update_transaction.h"

#include "support/signing_fixtures.h"
#include "support/test_bundles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kelmar;
using namespace kelmar::testing;

namespace {

class UpdateTransactionTest : public ::testing::Test {
protected:
    // A fresh temporary folder per test, so no bundle or journal carries over between tests.
    QTemporaryDir folder;
    QString applications() const { return folder.path() + "/Applications"; }
    QString app() const { return applications() + "/Kelmar Clipboard.app"; }
    // The candidate's dot-led name keeps it hidden beside the real bundle.
    QString candidate() const { return applications() + "/.Kelmar Clipboard.candidate-C.app"; }
    QString backup() const { return applications() + "/Kelmar Clipboard.previous-B.app"; }
    // Taken from UpdateTransaction itself, so tests write the journal exactly where recover and
    // rollback look for it.
    QString journalPath() const { return UpdateTransaction::journalURL(app()); }

    // An ASSERT failure here stops the test before its body runs.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(applications())); }

    // Passing sign=false leaves the bundle unsigned, which is how the tests make a bundle the
    // trust checks must reject.
    static void makeBundle(const QString& path, const QString& version, const QString& build, bool sign = true)
    {
        TestBundleContents contents;
        contents.version = version;
        contents.build = build;
        makeTestBundle(path, contents);
        if (sign)
            signTestBundle(path, TestSigningAuthority::shared().signer());
    }
    void makeOld(const QString& path) { makeBundle(path, "1.0", "1"); }
    void makeNew(const QString& path) { makeBundle(path, "1.1", "2"); }

    // A phase of nullopt leaves the phase out of the encoded journal (see JournalRoundTrips). The
    // default team is the one the other tests treat as permitted.
    UpdateTransaction::Journal journal(std::optional<UpdateTransaction::Phase> phase,
                                       const QString& team = QStringLiteral("ABCDE12345")) const
    {
        UpdateTransaction::Journal j;
        j.appPath = app();
        j.candidatePath = candidate();
        j.backupPath = backup();
        j.bundleID = "com.kelmar.clipboard";
        j.version = "1.1";
        j.build = "2";
        j.expectedTeam = team;
        j.phase = phase;
        return j;
    }

    void writeJournal(const UpdateTransaction::Journal& j) { ASSERT_TRUE(UpdateTransaction::writeDurably(j, journalPath())); }

    // Counts parked bundles of one kind. For example, kind "failed" matches "Kelmar
    // Clipboard.failed-<suffix>.app", whatever suffix parkedURL chose.
    QStringList parked(const char* kind) const
    {
        return QDir(applications()).entryList({QStringLiteral("Kelmar Clipboard.%1-*.app").arg(QLatin1String(kind))}, QDir::Dirs);
    }

    // Returns an empty string when the Info dictionary cannot be read, so version checks fail
    // instead of crashing.
    static QString versionOf(const QString& bundle)
    {
        const auto info = UpdateTransaction::freshInfoDictionary(bundle);
        return info ? QString::fromStdString(info->value("CFBundleShortVersionString", std::string())) : QString();
    }
};

TEST_F(UpdateTransactionTest, NamesTheFilesBesideTheBundle)
{
    // The journal and the exchange lock are hidden files named after the whole bundle; candidate
    // and parked names get a varying suffix, so only their prefix and extension are checked.
    EXPECT_EQ(UpdateTransaction::journalURL("/A/Kelmar Clipboard.app"), "/A/.Kelmar Clipboard.app.kelmar-update.json");
    EXPECT_EQ(UpdateTransaction::exchangeLockURL("/A/Kelmar Clipboard.app"), "/A/.Kelmar Clipboard.app.kelmar-update.lock");
    EXPECT_TRUE(UpdateTransaction::newCandidateURL("/A/Kelmar Clipboard.app").startsWith("/A/.Kelmar Clipboard.candidate-"));
    EXPECT_TRUE(UpdateTransaction::parkedURL("/A/Kelmar Clipboard.app", "failed").startsWith("/A/Kelmar Clipboard.failed-"));
    EXPECT_TRUE(UpdateTransaction::parkedURL("/A/Kelmar Clipboard.app", "failed").endsWith(".app"));
}

TEST_F(UpdateTransactionTest, JournalRoundTripsAndLeavesOutAMissingPhase)
{
    auto j = journal(std::nullopt);
    EXPECT_FALSE(j.encoded().contains("phase"));
    const auto decoded = UpdateTransaction::Journal::decode(journal(UpdateTransaction::Phase::ready).encoded(), "j");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->phase, UpdateTransaction::Phase::ready);
    EXPECT_EQ(decoded->candidatePath, candidate());
    EXPECT_FALSE(UpdateTransaction::Journal::decode("{\"appPath\": \"x\"}", "j"));
    // Appending a phase of "done", a value the decoder does not accept, makes the whole journal
    // undecodable, as does a journal with only appPath.
    EXPECT_FALSE(UpdateTransaction::Journal::decode(QByteArray(journal(std::nullopt).encoded()).replace("}", ",\"phase\":\"done\"}"), "j"));
}

TEST_F(UpdateTransactionTest, ValidatesPathsCanonically)
{
    makeOld(app());
    ASSERT_TRUE(QFile::link(applications(), folder.path() + "/Linked"));
    auto j = journal(UpdateTransaction::Phase::staging);
    // An app path reached through a symbolic link to Applications still names the canonical app,
    // so it is accepted.
    j.appPath = folder.path() + "/Linked/Kelmar Clipboard.app";
    EXPECT_TRUE(UpdateTransaction::validatePaths(j, app()));

    j = journal(UpdateTransaction::Phase::staging);
    // A candidate outside Applications is refused, as is a backup equal to the app.
    j.candidatePath = folder.path() + "/.Kelmar Clipboard.candidate-C.app";
    EXPECT_FALSE(UpdateTransaction::validatePaths(j, app()));
    j = journal(UpdateTransaction::Phase::staging);
    j.backupPath = app();
    EXPECT_FALSE(UpdateTransaction::validatePaths(j, app()));
    j = journal(UpdateTransaction::Phase::staging);
    // A foreign bundle ID is refused with the same fixed description text checked below.
    j.bundleID = "kelmar";
    const auto result = UpdateTransaction::validatePaths(j, app());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().description(),
              "The interrupted update journal is invalid: The transaction journal paths do not match the canonical app directory.");
}

TEST_F(UpdateTransactionTest, CommitWithoutJournalWritesOneAndExchanges)
{
    makeOld(app());
    makeNew(candidate());
    // Commit with no journal on disk writes one in phase committing and then exchanges, so the
    // candidate path now holds the old 1.0 build.
    ASSERT_TRUE(UpdateTransaction::commit(journal(std::nullopt)));
    EXPECT_EQ(versionOf(app()), "1.1");
    EXPECT_EQ(versionOf(candidate()), "1.0");
    QFile file(journalPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(UpdateTransaction::Journal::decode(file.readAll(), journalPath())->phase, UpdateTransaction::Phase::committing);
}

TEST_F(UpdateTransactionTest, MarkReadyAndCommitRefuseAJournalOfAnotherExchange)
{
    makeOld(app());
    makeNew(candidate());
    // A journal on disk for version 9.9 describes another exchange, so both markReady and commit
    // refuse, and the app stays at 1.0.
    auto other = journal(UpdateTransaction::Phase::staging);
    other.version = "9.9";
    writeJournal(other);
    const auto ready = UpdateTransaction::markReady(journal(std::nullopt));
    ASSERT_FALSE(ready);
    EXPECT_EQ(ready.error().description(),
              "The interrupted update journal is invalid: The staged transaction journal no longer matches the candidate.");
    const auto committed = UpdateTransaction::commit(journal(std::nullopt));
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.error().description(),
              "The interrupted update journal is invalid: The ready transaction journal no longer matches the candidate.");
    EXPECT_EQ(versionOf(app()), "1.0");
}

TEST_F(UpdateTransactionTest, RecoveryParksAStagedCandidate)
{
    makeOld(app());
    makeNew(candidate());
    // A ready phase with the old build still installed means the exchange never happened; recovery
    // parks the candidate as interrupted and removes the journal.
    writeJournal(journal(UpdateTransaction::Phase::ready));
    ASSERT_TRUE(UpdateTransaction::recover(app()));
    EXPECT_EQ(versionOf(app()), "1.0");
    EXPECT_EQ(parked("interrupted").size(), 1);
    EXPECT_FALSE(QFileInfo::exists(candidate()));
    EXPECT_FALSE(QFileInfo::exists(journalPath()));
}

TEST_F(UpdateTransactionTest, RecoveryOfAStagedJournalWithoutTrustedHostKeepsTheJournal)
{
    // The unsigned host cannot be trusted, so recovery refuses and leaves both the journal and the
    // candidate for a later attempt.
    makeBundle(app(), "1.0", "1", false);
    makeNew(candidate());
    writeJournal(journal(UpdateTransaction::Phase::staging));
    const auto result = UpdateTransaction::recover(app());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().description(),
              "The interrupted update journal is invalid: A staging transaction no longer has its trusted previous host.");
    EXPECT_TRUE(QFileInfo::exists(journalPath()));
    EXPECT_TRUE(QFileInfo::exists(candidate()));
}

TEST_F(UpdateTransactionTest, RecoveryAfterTheExchangeKeepsTheOldBuildAsBackup)
{
    makeNew(app());
    makeOld(candidate());
    // The committing phase with the new build installed means the exchange finished; recovery only
    // moves the old build to the backup path.
    writeJournal(journal(UpdateTransaction::Phase::committing));
    ASSERT_TRUE(UpdateTransaction::recover(app()));
    EXPECT_EQ(versionOf(app()), "1.1");
    EXPECT_EQ(versionOf(backup()), "1.0");
    EXPECT_FALSE(QFileInfo::exists(journalPath()));
}

TEST_F(UpdateTransactionTest, RecoveryLeavesTheCandidateWhenTheBackupPathIsTaken)
{
    makeNew(app());
    makeOld(candidate());
    // With the backup path taken, recovery still succeeds and clears the journal but leaves the
    // old build at the candidate path.
    ASSERT_TRUE(QDir().mkpath(backup()));
    writeJournal(journal(std::nullopt));
    ASSERT_TRUE(UpdateTransaction::recover(app()));
    EXPECT_EQ(versionOf(candidate()), "1.0");
    EXPECT_FALSE(QFileInfo::exists(journalPath()));
}

TEST_F(UpdateTransactionTest, RecoveryBeforeTheExchangeParksTheCandidate)
{
    makeOld(app());
    makeNew(candidate());
    // The committing phase with the old build still installed means the exchange had not happened;
    // the 1.1 candidate is parked as interrupted.
    writeJournal(journal(UpdateTransaction::Phase::committing));
    ASSERT_TRUE(UpdateTransaction::recover(app()));
    EXPECT_EQ(versionOf(app()), "1.0");
    ASSERT_EQ(parked("interrupted").size(), 1);
    EXPECT_EQ(versionOf(applications() + "/" + parked("interrupted").first()), "1.1");
}

TEST_F(UpdateTransactionTest, RecoveryRestoresATrustedCandidateOverAnUntrustedApp)
{
    // An unsigned 1.1 at the app path is swapped for the trusted 1.0 candidate and parked as
    // failed.
    makeBundle(app(), "1.1", "2", false);
    makeOld(candidate());
    writeJournal(journal(UpdateTransaction::Phase::committing));
    ASSERT_TRUE(UpdateTransaction::recover(app()));
    EXPECT_EQ(versionOf(app()), "1.0");
    EXPECT_EQ(parked("failed").size(), 1);
    EXPECT_FALSE(QFileInfo::exists(journalPath()));
}

TEST_F(UpdateTransactionTest, RecoveryRefusesAJournalWithAnIdentityItDoesNotPermit)
{
    makeOld(app());
    makeNew(candidate());
    // Both the placeholder "-" and a lowercase team are refused, and in each round the candidate
    // and journal stay in place.
    for (const QString& team : {QStringLiteral("-"), QStringLiteral("abcde12345")}) {
        writeJournal(journal(UpdateTransaction::Phase::ready, team));
        const auto result = UpdateTransaction::recover(app());
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().description(),
                  "The interrupted update journal is invalid: The journal's signing identity is not permitted by this updater build.");
        EXPECT_TRUE(QFileInfo::exists(candidate()));
        EXPECT_TRUE(QFileInfo::exists(journalPath()));
    }
}

TEST_F(UpdateTransactionTest, AnUnreadableJournalIsAnErrorNeverARecovery)
{
    makeOld(app());
    // A directory at the journal path cannot be read as a file, which gives a filesystem
    // transaction error rather than a recovery.
    ASSERT_TRUE(QDir().mkpath(journalPath()));
    const auto unreadable = UpdateTransaction::recover(app());
    ASSERT_FALSE(unreadable);
    ASSERT_TRUE(unreadable.error().transactionError());
    EXPECT_EQ(unreadable.error().transactionError()->kind, TransactionError::Case::filesystem);
    QDir().rmdir(journalPath());

    QFile garbage(journalPath());
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("{not json");
    garbage.close();
    // Undecodable text is reported as a system error, and the journal is kept for inspection.
    const auto undecodable = UpdateTransaction::recover(app());
    ASSERT_FALSE(undecodable);
    EXPECT_TRUE(undecodable.error().systemError());
    EXPECT_TRUE(QFileInfo::exists(journalPath()));
}

TEST_F(UpdateTransactionTest, RollbackRestoresThePreviousBuild)
{
    makeNew(app());
    makeOld(candidate());
    writeJournal(journal(UpdateTransaction::Phase::committing));
    // Rollback swaps the trusted 1.0 candidate back in and parks the 1.1 build as failed.
    ASSERT_TRUE(UpdateTransaction::rollback(app()));
    EXPECT_EQ(versionOf(app()), "1.0");
    ASSERT_EQ(parked("failed").size(), 1);
    EXPECT_EQ(versionOf(applications() + "/" + parked("failed").first()), "1.1");
    EXPECT_FALSE(QFileInfo::exists(journalPath()));
}

TEST_F(UpdateTransactionTest, RollbackFallsBackToTheBackup)
{
    // With no candidate, the trusted backup is what gets restored over the unsigned 0.5.
    makeBundle(app(), "0.5", "1", false);
    makeOld(backup());
    writeJournal(journal(UpdateTransaction::Phase::committing));
    ASSERT_TRUE(UpdateTransaction::rollback(app()));
    EXPECT_EQ(versionOf(app()), "1.0");
    EXPECT_EQ(parked("failed").size(), 1);
}

TEST_F(UpdateTransactionTest, RollbackWithoutAnyTrustedBuildKeepsEverything)
{
    // With neither a candidate nor a backup to restore, rollback refuses and keeps the journal.
    makeBundle(app(), "0.5", "1", false);
    writeJournal(journal(UpdateTransaction::Phase::committing));
    const auto result = UpdateTransaction::rollback(app());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().description(),
              "The interrupted update journal is invalid: The canonical app is not the verified new build and no valid previous host "
              "could be restored.");
    EXPECT_TRUE(QFileInfo::exists(journalPath()));
}

TEST_F(UpdateTransactionTest, RollbackRefusesToSwapInAnUntrustedPreviousBuild)
{
    makeNew(app());
    // An unsigned candidate is never swapped in, so the verified 1.1 stays installed and rollback
    // reports that everything was preserved.
    makeBundle(candidate(), "1.0", "1", false);
    writeJournal(journal(UpdateTransaction::Phase::committing));
    const auto result = UpdateTransaction::rollback(app());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().description(),
              "The update transaction could not be safely recovered: The verified previous host could not be restored; the journal "
              "and bundles were preserved.");
    EXPECT_EQ(versionOf(app()), "1.1");
}

TEST_F(UpdateTransactionTest, TrustReadersAnswerNoForBadBundleInformation)
{
    makeNew(app());
    const auto j = journal(UpdateTransaction::Phase::committing);
    // isExpectedApp compares against the journal's identity, version and build, so the 1.0
    // candidate fails. isTrustedBundle accepts either the team ID or the signer's certificate
    // identity, and rejects a foreign team or bundle ID.
    EXPECT_TRUE(UpdateTransaction::isExpectedApp(app(), j));
    makeOld(candidate());
    EXPECT_FALSE(UpdateTransaction::isExpectedApp(candidate(), j));
    EXPECT_TRUE(UpdateTransaction::isTrustedBundle(candidate(), j.bundleID, j.expectedTeam));
    EXPECT_TRUE(UpdateTransaction::isTrustedBundle(candidate(), j.bundleID, TestSigningAuthority::shared().signer().certificateIdentity()));
    EXPECT_FALSE(UpdateTransaction::isTrustedBundle(candidate(), j.bundleID, "ZZZZZ99999"));
    EXPECT_FALSE(UpdateTransaction::isTrustedBundle(candidate(), "com.other.app", j.expectedTeam));

    // A build number stored as a number is no text, so the bundle is not the expected one.
    QFile info(app() + "/Contents/Info.json");
    // Overwrites the signed app's Info file in place; the next checks must reject it.
    ASSERT_TRUE(info.open(QIODevice::WriteOnly | QIODevice::Truncate));
    info.write("{\"CFBundleIdentifier\": \"com.kelmar.clipboard\", \"CFBundleShortVersionString\": \"1.1\", \"CFBundleVersion\": 2}");
    info.close();
    EXPECT_FALSE(UpdateTransaction::isExpectedApp(app(), j));
    QFile::remove(app() + "/Contents/Info.json");
    // With the Info file removed, no dictionary can be read, so the app is not the expected one
    // either.
    EXPECT_FALSE(UpdateTransaction::freshInfoDictionary(app()));
    EXPECT_FALSE(UpdateTransaction::isExpectedApp(app(), j));
}

// Notes every opening of the files in one folder (inotify), for as long as it exists.
class OpenedFiles final {
public:
    // Non-blocking, so take() returns once the queue is empty instead of waiting; watching_ stays
    // false if either inotify call fails.
    explicit OpenedFiles(const QString& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        watching_ = fd_ >= 0 && ::inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_OPEN) >= 0;
    }
    ~OpenedFiles()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // Copies would close the same descriptor twice.
    OpenedFiles(const OpenedFiles&) = delete;
    OpenedFiles& operator=(const OpenedFiles&) = delete;

    bool isWatching() const { return watching_; }
    // The names of the files opened since the last call.
    QStringList take()
    {
        QStringList names;
        // Aligned so each event can be read in place through the cast below.
        alignas(inotify_event) char buffer[4096];
        // Reads until read returns no more (the queue is empty); each record is a header followed
        // by len name bytes, so the next event starts sizeof(inotify_event) + len further on.
        for (ssize_t length; (length = ::read(fd_, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // An event with len 0 concerns the watched folder itself and carries no name.
                if (event->len > 0)
                    names.append(QFile::decodeName(event->name));
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        return names;
    }

private:
    int fd_;
    bool watching_ = false;
};

// A bundle at a journal's path may be anything until its signer is proved: the trust
// readers check the signature first and never open an unsigned bundle's Info file,
// whatever it is. (Opening a pipe can wake a writer waiting on it; a link leads anywhere.)
TEST_F(UpdateTransactionTest, TrustReadersNeverOpenTheInfoFileOfAnUnsignedBundle)
{
    // A valid-looking Info file outside the bundle, so following the link would find the expected
    // identity; its opening shows in elsewhere, which is why that folder is watched.
    const QString elsewhere = folder.path() + "/elsewhere";
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString linkedInfo = elsewhere + "/Info.json";
    {
        QFile target(linkedInfo);
        ASSERT_TRUE(target.open(QIODevice::WriteOnly));
        target.write(R"({"CFBundleIdentifier":"com.kelmar.clipboard","CFBundleShortVersionString":"1.1","CFBundleVersion":"2"})");
    }
    struct Case {
        const char* name;
        std::function<void(const QString& info)> make;
        QString watched; // the folder where the opening would show
    };
    // A named pipe can block whoever opens it, a link leads outside the bundle, and 256 MiB (256
    // << 20 bytes) of content would be costly to read.
    const Case cases[] = {
        {"a named pipe", [](const QString& info) { ASSERT_EQ(::mkfifo(QFile::encodeName(info).constData(), 0600), 0); },
         app() + "/Contents"},
        {"a link to a file elsewhere", [&](const QString& info) { ASSERT_TRUE(QFile::link(linkedInfo, info)); }, elsewhere},
        {"a file of 256 MiB",
         [](const QString& info) {
             QFile file(info);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(R"({"CFBundleIdentifier":"com.kelmar.clipboard"})");
             ASSERT_TRUE(file.resize(qint64(256) << 20));
         },
         app() + "/Contents"},
    };
    const auto j = journal(UpdateTransaction::Phase::committing);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh unsigned 1.1 bundle whose Info file is replaced by the
        // case's object.
        QDir(app()).removeRecursively();
        makeBundle(app(), "1.1", "2", false);
        const QString info = app() + "/Contents/Info.json";
        ASSERT_TRUE(QFile::remove(info));
        c.make(info);
        // The watcher starts only after the case is built, so the setup's own writes are not
        // counted as openings.
        OpenedFiles opened(c.watched);
        ASSERT_TRUE(opened.isWatching());

        EXPECT_FALSE(UpdateTransaction::isTrustedBundle(app(), j.bundleID, j.expectedTeam));
        EXPECT_FALSE(UpdateTransaction::isTrustedBundle(app(), j.bundleID, TestSigningAuthority::shared().signer().certificateIdentity()));
        EXPECT_FALSE(UpdateTransaction::isExpectedApp(app(), j));
        // Collects every opening in the watched folder made by the three reader calls above.
        EXPECT_FALSE(opened.take().contains("Info.json")) << "the Info file was opened before the signature was checked";
    }
}

} // namespace
