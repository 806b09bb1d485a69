/*
 * Exercises the clipboard account stack against a fake vendor server: browser sign-in by state and
 * challenge, email sign-in with its refusals and lockout, restoring a session after a relaunch,
 * sign-out with its background revoke, and the files left under a temporary home. The AccountWorld
 * fixture builds a ClipboardAccountService over one folder, an in-memory keychain and a defaults
 * file whose vendor origin points at the fake server. It records each page the service asks to
 * open instead of starting a browser. Tests call the service, then wait on its coroutine tasks
 * with awaitTask, so every step has finished before the server's request log and the files are
 * checked. Lower-level tests build a ReelCloudAccount directly, or call the static helpers for the
 * browser attempt, the hand-off rewrite and the storage folder.
 */
#include "account/clipboard_account_handoff.h"
#include "account/clipboard_account_origins.h"
#include "account/clipboard_account_service.h"
#include "account/clipboard_account_storage.h"
#include "account/reel_cloud_browser_attempt.h"
#include "account/reel_cloud_encrypted_session.h"
#include "account/reel_cloud_http_client.h"

#include "platform/keychain.h"
#include "platform/user_defaults.h"
#include "support/await_task.h"
#include "support/fake_vendor_server.h"
#include "support/qstring_printer.h"
#include "support/temporary_home.h"
#include "support/wait_until.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>
#include <QUrlQuery>

#include "support/test_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace kelmar {
namespace {

using testing::awaitTask;
using testing::FakeVendorServer;

// Contains lower-case letters, so the search for its upper-case spelling in the end-to-end test
// looks for a second, distinct byte pattern.
const QString tokenA = QStringLiteral("a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90");
// A second account's token, distinct from tokenA, stored when the engine test signs in as another
// user.
const QString tokenB = QString(64, QLatin1Char('B'));
// Sixty-four lower-case characters; the browser-attempt test shows that an upper-case or
// 63-character code is refused, so callbacks carry exactly this shape.
const QString codeHex = QString(64, QLatin1Char('c'));
// The exchange endpoint the fake server answers for browser callbacks; tests count requests here
// to prove that a refused callback sent nothing.
const QString authPath = QStringLiteral("/api/fetcher/auth");
// Compared verbatim with the account's message after each refused callback.
const QString invalidLink = QStringLiteral("This account login link is invalid or expired. Start sign-in from the app.");
const QString restoreFailed = QStringLiteral("Could not restore cloud sync. Your local download history is unchanged.");

// A callback as the browser opens it: its raw text.
QString callbackFor(const QString& state, const QString& code = codeHex)
{
    // Puts state before code, one of the two orderings the browser-attempt test accepts.
    return QStringLiteral("kelmar-clipboard://auth-callback?state=%1&code=%2").arg(state, code);
}

// Lets a test echo back the exact state the service put on the page it opened, since the state is
// random per attempt.
QString stateOf(const QUrl& url)
{
    return QUrlQuery(url).queryItemValue(QStringLiteral("state"));
}

// The whole account as the application builds it, against the fake service.
class AccountWorld : public ::testing::Test {
protected:
    // Built anew for each test, so its answers and request log start empty.
    FakeVendorServer server;
    // Account files live under the temporary home, so the end-to-end test can scan every file
    // there for the token.
    QString folder = QDir(testing::TemporaryHome::path()).filePath(QStringLiteral("data/Kelmar Account"));
    // Held by the fixture, not the service, so the key saved before a relaunch is still there when
    // the new service restores the session.
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    UserDefaults defaults{QDir(testing::TemporaryHome::path()).filePath(QStringLiteral("defaults.json"))};
    // Every URL the service asked to open, in order; tests read the state from the last one.
    QList<QUrl> opened;
    // What the opener of each page would report, later, had the browser not opened after all.
    QList<std::function<void()>> openFailures;
    // When false, the opener reports failure at once, inside the call that opened the page.
    bool browserWorks = true;
    // Copied into each service relaunch() builds, so a test must assign it before relaunching.
    ReelCloudHTTPClient::TimeOuts timeOuts; // the product's, unless a test shortens them
    // Replaced by relaunch(), so a reference from account() taken before a relaunch must not be
    // kept.
    std::unique_ptr<ClipboardAccountService> service;

    // The origin is written before the first service is built. HandOffStates shows that a later
    // change is read at the next sign-in.
    AccountWorld()
    {
        defaults.setString(QLatin1String(Settings::vendorOrigin.name), server.origin().toString());
        relaunch();
    }

    // A new service over the same files, as after a restart of the program.
    void relaunch()
    {
        // Destroys the old service before the new one opens the same files; assigning the new one
        // alone would construct it while the old one still existed.
        service.reset();
        service = std::make_unique<ClipboardAccountService>(ClipboardAccountService::Dependencies{
            folder, keychain, &defaults, [this](const QUrl& url, const std::function<void()>& failed) {
                opened.append(url);
                if (browserWorks)
                    openFailures.append(failed);
                else
                    failed();
            }, {}, timeOuts});
    }

    // Goes through service, so after relaunch() it refers to the new service's account.
    ReelCloudAccount& account() { return service->account(); }
    // Path of the plain identity file; tests read it, write it and compare its bytes.
    QString identityFile() const { return QDir(folder).filePath(QStringLiteral("identity-v1.json")); }
    // Path of the sealed session; tests flip a byte in it, remove it, re-seal it or replace it
    // with a directory.
    QString sessionFile() const { return QDir(folder).filePath(QStringLiteral("session.enc")); }

    // Runs the browser sign-in to the end for a user.
    void signInThroughBrowser(const QString& token, const QString& id)
    {
        // The answer must be in place before the callback, because receive performs the code
        // exchange.
        server.answer(authPath, 200, FakeVendorServer::authReply(token, id, QStringLiteral("Ada"), QStringLiteral("ada@example.com")));
        service->browserSignIn(std::nullopt);
        // A failed ASSERT here returns only from this helper, so callers check isSignedIn
        // themselves.
        ASSERT_FALSE(opened.isEmpty());
        // Echoes the state of the last page opened, as the browser would.
        awaitTask(service->receive(callbackFor(stateOf(opened.last()))));
    }
};

TEST_F(AccountWorld, BrowserSignInEndToEnd)
{
    // Loads stored state before any sign-in. Every test starts the account this way before acting
    // on it.
    awaitTask(account().start(false));
    service->browserSignIn(ReelCloudProvider::facebook);
    ASSERT_EQ(opened.size(), 1);
    const QUrl page = opened.at(0);
    EXPECT_EQ(page.scheme(), QStringLiteral("https"));
    // The page is built on the fake server's origin, which the constructor put in defaults.
    EXPECT_EQ(page.host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(page.path(), QStringLiteral("/account/"));
    const auto items = QUrlQuery(page).queryItems();
    // Four items in this order: state, challenge, the provider, then app=clipboard, the same shape
    // the hand-off rewrite produces in RewritesOnlyTheSignInPage.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items.at(0).first, QStringLiteral("state"));
    EXPECT_EQ(items.at(1).first, QStringLiteral("challenge"));
    EXPECT_EQ(items.at(2), qMakePair(QStringLiteral("provider"), QStringLiteral("facebook")));
    EXPECT_EQ(items.at(3), qMakePair(QStringLiteral("app"), QStringLiteral("clipboard")));
    // The service now waits on the browser and says so.
    EXPECT_TRUE(service->isBrowserAuthActive());
    EXPECT_EQ(service->browserMessage(), QStringLiteral("Complete sign-in in your browser, then return to this app."));

    // A forged callback changes nothing and leaves the attempt pending.
    awaitTask(service->receive(callbackFor(QString(64, QLatin1Char('0')))));
    EXPECT_EQ(account().message(), invalidLink);
    EXPECT_TRUE(account().hasPendingAttempt());
    // No request at all proves the refusal happened locally.
    EXPECT_TRUE(server.requests().isEmpty());

    // Answers the exchange before the real callback arrives.
    server.answer(authPath, 200, FakeVendorServer::authReply(tokenA, "u1", "Ada", "ada@example.com"));
    const QString callback = callbackFor(stateOf(page));
    awaitTask(service->receive(callback));
    // On failure the account's message is printed beside the assertion.
    ASSERT_TRUE(account().isSignedIn()) << qPrintable(account().message());
    EXPECT_EQ(account().userEmail(), QStringLiteral("ada@example.com"));
    EXPECT_FALSE(account().working());
    EXPECT_FALSE(service->isBrowserAuthActive());
    EXPECT_EQ(account().message(), QStringLiteral("Signed in. New downloads will sync metadata to your Kelmar account."));

    // One exchange, with the verifier whose challenge the page carried.
    ASSERT_EQ(server.requestsTo(authPath).size(), 1);
    // The exchange body carries the code from the callback and a verifier. Hashing that verifier
    // must give the challenge the page carried, which ties the exchange to this page.
    const auto body = nlohmann::json::parse(server.requestsTo(authPath).at(0).body.toStdString());
    EXPECT_EQ(QString::fromStdString(body["code"]), codeHex);
    EXPECT_EQ(ReelCloudBrowserAttempt::challenge(QString::fromStdString(body["verifier"])),
              QUrlQuery(page).queryItemValue(QStringLiteral("challenge")));

    // The same callback again is refused without a request.
    awaitTask(service->receive(callback));
    EXPECT_EQ(account().message(), invalidLink);
    EXPECT_EQ(server.requestsTo(authPath).size(), 1);

    // Files: private, and the token nowhere in the clear under the home.
    EXPECT_EQ(testing::fileModeOf(folder), 0700);
    EXPECT_EQ(testing::fileModeOf(identityFile()), 0600);
    EXPECT_EQ(testing::fileModeOf(sessionFile()), 0600);
    // Walks every file under the home, hidden ones included, and fails if the token's bytes appear
    // in any of them in either case.
    QDirIterator files(testing::TemporaryHome::path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        EXPECT_FALSE(content.contains(tokenA.toLatin1())) << qPrintable(file.fileName());
        EXPECT_FALSE(content.contains(tokenA.toUpper().toLatin1())) << qPrintable(file.fileName());
    }
    // An immediately invoked lambda reads the whole identity file for decoding.
    const auto state = ReelCloudDiskState::decode([&] {
        QFile file(identityFile());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }());
    ASSERT_TRUE(state);
    // The identity file names user u1 and holds a partition keyed by that id.
    EXPECT_EQ(state->user->id, QStringLiteral("u1"));
    EXPECT_TRUE(state->partitions.contains(QStringLiteral("u1")));
}

// The program never changes a partition, so it writes each back exactly as it read it:
// addresses with an upper-case host or %7e and %41 in them, a lower-case identifier, text
// escapes and members this version does not know all come back byte for byte.
TEST_F(AccountWorld, TheIdentityFileIsWrittenBackByteForByte)
{
    // Odd content on purpose: escaped text, mixed-case hosts, percent escapes, a lower-case
    // identifier beside an upper-case one, a non-date lastSync and members such as x and future
    // that the decoder does not know.
    const QByteArray partitions =
        R"({"u1":{"pending":[{"i":"6f9619ff-8b86-d011-b42d-00c04fc964ff","t":"Caf\u00e9 \/ clip","u":"https://Example.COM/%7euser/%41?q=a%20b#Top",)"
        R"("h":"HTTP://CDN.example.com:443/thumb%2Fx.jpg","f":"mp4","b":5,"d":"yesterday","x":{"kept":[1,2.50]}}],)"
        R"("items":[{"i":"6F9619FF-8B86-D011-B42D-00C04FC964FE","t":"T","u":"https://a.b/c","h":null,"f":"mp3","b":7,"d":"d"}],)"
        R"("totalCount":2,"totalBytes":12,"lastSync":"not a date"},)"
        R"("u2":{"items":[],"pending":[],"totalBytes":0,"totalCount":0, "future":true}})";
    // The signed-in form is the user member placed before the same partitions bytes.
    const QByteArray signedIn = R"({"user":{"id":"u1","name":"Ada","email":"ada@example.com"},"partitions":)" + partitions + "}";
    const QByteArray signedOut = R"({"partitions":)" + partitions + "}";
    // Start from a file with no user, so the sign-in below inserts one.
    testing::writeTestFile(identityFile(), signedOut);
    awaitTask(account().start(false));
    // An empty message shows the odd file was accepted, not reported as damaged.
    ASSERT_TRUE(account().message().isEmpty()) << qPrintable(account().message());

    server.answer(testing::vendorEmailSignInPath, 200, FakeVendorServer::authReply(tokenA, "u1", "Ada", "ada@example.com"));
    awaitTask(account().signIn(QStringLiteral("ada@example.com"), QStringLiteral("correct horse")));
    ASSERT_TRUE(account().isSignedIn()) << qPrintable(account().message());
    // In memory the source host is lower-case, yet the file below keeps the upper-case bytes, so
    // writing reuses the bytes read rather than re-encoding the parsed values.
    EXPECT_EQ(account().partition().pending.at(0).source.host(), QStringLiteral("example.com"));
    EXPECT_EQ(testing::testFileContents(identityFile()), signedIn);

    awaitTask(account().signOut());
    ASSERT_FALSE(account().isSignedIn());
    // Sign-out removes only the user member, and the bytes go back to the original signed-out
    // form.
    EXPECT_EQ(testing::testFileContents(identityFile()), signedOut);

    // A new account gets the empty partition beside the others, which stay as they were.
    server.answer(testing::vendorEmailSignInPath, 200, FakeVendorServer::authReply(tokenA, "u0", "Bo", "bo@example.com"));
    awaitTask(account().signIn(QStringLiteral("bo@example.com"), QStringLiteral("correct horse")));
    ASSERT_TRUE(account().isSignedIn());
    // A new partition holds pending, items, totalCount and totalBytes in that order, with no
    // lastSync.
    const QByteArray empty = R"({"pending":[],"items":[],"totalCount":0,"totalBytes":0})";
    // partitions.mid(1) drops the old object's opening brace, so the new u0 entry is put first:
    // {"u0":{...},"u1":...,"u2":...}.
    EXPECT_EQ(testing::testFileContents(identityFile()),
              R"({"user":{"id":"u0","name":"Bo","email":"bo@example.com"},"partitions":{"u0":)" + empty + ","
                  + partitions.mid(1) + "}");
    // Let the background revoke of the sign-out finish before the test ends.
    ASSERT_TRUE(testing::waitUntil([&] { return !server.requestsTo(QStringLiteral("/api/fetcher/logout")).isEmpty(); }, 10000));
}

TEST_F(AccountWorld, RestoreAfterRestart)
{
    awaitTask(account().start(false));
    signInThroughBrowser(tokenA, QStringLiteral("u1"));
    ASSERT_TRUE(account().isSignedIn());

    // Until start runs, the new service is signed out.
    relaunch();
    EXPECT_FALSE(account().isSignedIn());
    awaitTask(account().start(false));
    EXPECT_TRUE(account().isSignedIn());
    // The restored token is the one sealed before the relaunch, opened with the key kept in the
    // shared keychain.
    EXPECT_EQ(account().token(), tokenA);
    EXPECT_TRUE(account().message().isEmpty());
    awaitTask(account().start(false)); // a second start changes nothing

    // A damaged session: signed out with the restore text.
    QFile session(sessionFile());
    ASSERT_TRUE(session.open(QIODevice::ReadWrite));
    QByteArray bytes = session.readAll();
    // Flips one bit at offset 50 of the sealed file, which must be more than 50 bytes long for
    // this index to be valid.
    bytes[50] = static_cast<char>(bytes[50] ^ 0x10);
    // readAll left the position at the end. Seeking back and writing the same number of bytes
    // overwrites the file in place.
    session.seek(0);
    session.write(bytes);
    session.close();
    relaunch();
    awaitTask(account().start(false));
    EXPECT_FALSE(account().isSignedIn());
    // A session that fails to open signs the user out and shows restoreFailed.
    EXPECT_EQ(account().message(), restoreFailed);

    // No session file: the stored user alone signs nobody in, and nothing is said.
    QFile::remove(sessionFile());
    relaunch();
    awaitTask(account().start(false));
    EXPECT_FALSE(account().isSignedIn());
    EXPECT_TRUE(account().message().isEmpty());
}

TEST_F(AccountWorld, ASessionFromAnotherDeviceDoesNotOpen)
{
    awaitTask(account().start(false));
    signInThroughBrowser(tokenA, QStringLiteral("u1"));
    // Re-seal the same token for another machine identity, as if the files were copied.
    ReelCloudEncryptedSession elsewhere(sessionFile(), keychain, []() -> Expected<QString, ReelCloudError> {
        return QStringLiteral("another-machine");
    });
    ASSERT_TRUE(elsewhere.save(tokenA));
    relaunch();
    awaitTask(account().start(false));
    EXPECT_FALSE(account().isSignedIn());
    EXPECT_EQ(account().message(), restoreFailed);
}

// Nothing arrives: the sign-in ends at the time-out for a quiet connection (the one for a
// whole answer lies beyond the test), says so, and leaves the request behind: its
// connection is closed, so a late answer reaches nobody.
TEST_F(AccountWorld, AnUnansweringServiceEndsTheSignInAtTheRequestTimeOut)
{
    // Requests time out after 300 ms, while the whole-answer limit is one hour, so only the
    // request time-out can end this sign-in.
    timeOuts = {.requestMilliseconds = 300, .resourceMilliseconds = 3'600'000};
    // Relaunch, so the new service picks up the shortened times.
    relaunch();
    awaitTask(account().start(false));
    // The server takes the request and never answers it.
    server.staySilent(testing::vendorEmailSignInPath);
    bool ended = false;
    // The coroutine sets ended once signIn returns, so waitUntil can poll while the event loop
    // keeps running.
    const auto signIn = [&]() -> QCoro::Task<void> {
        co_await account().signIn(QStringLiteral("ada@example.com"), QStringLiteral("secret"));
        ended = true;
    };
    // The task is kept alive and starts at once, as working() being true right after shows.
    auto signingIn = signIn();
    EXPECT_TRUE(account().working());
    // Well inside the product's own time-out: a shortened one not passed on would show.
    ASSERT_TRUE(testing::waitUntil([&] { return ended; }, 15'000));
    // The account shows one generic text; the specific reason is read from identityAPI.
    EXPECT_EQ(account().message(), QStringLiteral("Something is wrong"));
    EXPECT_EQ(service->identityAPI().lastSignInError(),
              QStringLiteral("The account service did not answer in time. Check your connection and try again."));
    EXPECT_FALSE(account().working());
    EXPECT_FALSE(account().isSignedIn());
    // Exactly one request, so a time-out is not retried.
    EXPECT_EQ(server.requestsTo(testing::vendorEmailSignInPath).size(), 1);
    // The client closed the connection it gave up on, leaving the server nothing open.
    EXPECT_TRUE(testing::waitUntil([&] { return server.openUnansweredRequests() == 0; }, 10'000));
}

// The application's own account service waits the product's times, whatever a test passes.
TEST(AccountTimeOuts, TheApplicationWaitsTheProductsTimes)
{
    // The times are in milliseconds: 20 s per request, 25 s for a whole answer, and 12 s, 15 s and
    // 12 s for the three registration steps.
    const ClipboardAccountService::Dependencies wired = ClipboardAccountService::applicationDependencies();
    EXPECT_EQ(wired.accountTimeOuts.requestMilliseconds, 20'000);
    EXPECT_EQ(wired.accountTimeOuts.resourceMilliseconds, 25'000);
    EXPECT_EQ(wired.registrationTimeOuts.configurationMilliseconds, 12'000);
    EXPECT_EQ(wired.registrationTimeOuts.identityCallMilliseconds, 15'000);
    EXPECT_EQ(wired.registrationTimeOuts.profileDraftMilliseconds, 12'000);
}

TEST_F(AccountWorld, EmailSignInLockout)
{
    awaitTask(account().start(false));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The server's retryAt is ten minutes ahead, in milliseconds since the epoch.
    const qint64 retryAt = now.addSecs(600).toMSecsSinceEpoch();
    server.answer(testing::vendorEmailSignInPath, 429, QByteArray("{\"retryAt\":") + QByteArray::number(retryAt) + "}");
    // The padded, mixed-case address goes out trimmed but with its case kept, as the body check
    // below shows.
    awaitTask(account().signIn(QStringLiteral("  Ada@Example.com \n"), QStringLiteral("secret")));
    EXPECT_FALSE(account().isSignedIn());
    EXPECT_FALSE(account().working());
    EXPECT_EQ(account().message(), QStringLiteral("Something is wrong"));
    EXPECT_EQ(service->identityAPI().lastSignInError(),
              QStringLiteral("Too many sign-in attempts. Wait a little, then try again."));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(QString::fromStdString(nlohmann::json::parse(server.requests().at(0).body.toStdString())["email"]),
              QStringLiteral("Ada@Example.com"));

    // Same key for another spelling; no request inside the window; the clock reads ~10:00.
    EXPECT_EQ(ReelCloudAccount::lockoutKey(QStringLiteral("ada@example.com")),
              ReelCloudAccount::lockoutKey(QStringLiteral(" ADA@example.COM\t")));
    EXPECT_TRUE(ReelCloudAccount::lockoutKey(QStringLiteral("x")).startsWith(QStringLiteral("reel.signin.lock.")));
    // The key is the 17-character prefix "reel.signin.lock." followed by 64 more characters,
    // whatever the input.
    EXPECT_EQ(ReelCloudAccount::lockoutKey(QStringLiteral("x")).size(), 17 + 64);
    const auto deadline = account().lockoutDeadline(QStringLiteral("ada@example.com"));
    ASSERT_TRUE(deadline);
    // 600 s remain at now, shown as minutes and seconds: 10:00.
    const auto countdown = lockoutCountdown(*deadline, now);
    ASSERT_TRUE(countdown);
    EXPECT_EQ(*countdown, QStringLiteral("10:00"));
    server.answer(testing::vendorEmailSignInPath, 200, FakeVendorServer::authReply(tokenA, "u1", "Ada", "ada@example.com"));
    // Inside the window the sign-in sends nothing: the request count stays at one, even though the
    // server would now accept.
    awaitTask(account().signIn(QStringLiteral("ada@example.com"), QStringLiteral("secret")));
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_FALSE(account().isSignedIn());

    // Once the window has passed, a sign-in goes through and clears the date.
    account().setClock([now] { return now.addSecs(601); });
    awaitTask(account().signIn(QStringLiteral("ada@example.com"), QStringLiteral("secret")));
    EXPECT_TRUE(account().isSignedIn());
    // A successful sign-in removes the stored deadline.
    EXPECT_FALSE(account().lockoutDeadline(QStringLiteral("ada@example.com")));
}

struct RefusalCase {
    // Used as the suffix of each generated test name.
    const char* name;
    int status;
    const char* body;
    // The expected lastSignInError text; an empty one expects no reason even though the sign-in
    // fails.
    const char* friendly;
};

// Combines the full account fixture with one RefusalCase per instance.
class EmailRefusals : public AccountWorld, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(EmailRefusals, GiveTheRightReason)
{
    awaitTask(account().start(false));
    server.answer(testing::vendorEmailSignInPath, GetParam().status, GetParam().body);
    awaitTask(account().signIn(QStringLiteral("a@b.c"), QStringLiteral("x")));
    const QString friendly = QString::fromUtf8(GetParam().friendly);
    // The engine says one thing for every failure; the reason is the adapter's.
    EXPECT_EQ(account().message(), QStringLiteral("Something is wrong"));
    // lastSignInError gives the reason the case expects.
    EXPECT_EQ(service->identityAPI().lastSignInError(), friendly);
    EXPECT_FALSE(account().working());
    EXPECT_FALSE(account().isSignedIn());
}

// Shows how the reason follows status and body: 503 reads as too many attempts, a 500 whose error
// mentions NETWORK reads as unavailable, a 428 asks for the browser, and a 200 with a short token
// or an empty user id fails without any reason.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmailRefusals,
    ::testing::Values(
        RefusalCase{"wrongPassword", 401, R"({"error":"Invalid credentials"})",
                    "Sign-in failed. Check your email and password, then try again."},
        RefusalCase{"unverified", 403, R"({"error":"Please verify your email. Too many unverified."})",
                    "Verify your email address, then try signing in again."},
        RefusalCase{"busy", 503, R"({"error":"Try again shortly"})",
                    "Too many sign-in attempts. Wait a little, then try again."},
        RefusalCase{"down", 502, "<html>", "The account service is unavailable. Check your connection and try again."},
        RefusalCase{"networkWord", 500, R"({"error":"NETWORK trouble"})",
                    "The account service is unavailable. Check your connection and try again."},
        RefusalCase{"lockout", 429, R"({"retryAt":1})", "Too many sign-in attempts. Wait a little, then try again."},
        RefusalCase{"secondFactor", 428, "{}",
                    "This account needs a second sign-in step. Sign in with your browser instead."},
        RefusalCase{"badToken", 200, R"({"token":"abc","user":{"id":"u","name":"","email":"e"},"expiresAt":""})",
                    ""},
        RefusalCase{"emptyUserId", 200,
                    R"({"token":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","user":{"id":"","name":"","email":"e"},"expiresAt":""})",
                    ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Sign-out forgets the token locally, revokes it in the background, and keeps the user's partition
// on disk.
TEST_F(AccountWorld, SignOutRevokesTheOldTokenAndKeepsPartitions)
{
    awaitTask(account().start(false));
    signInThroughBrowser(tokenA, QStringLiteral("u1"));
    // 204 with no body answers the revoke.
    server.answer(QStringLiteral("/api/fetcher/logout"), 204, {});
    awaitTask(account().signOut());
    EXPECT_FALSE(account().isSignedIn());
    EXPECT_FALSE(account().token());
    EXPECT_EQ(account().message(), QStringLiteral("Signed out. Local downloads are unchanged."));
    // The sealed session is deleted.
    EXPECT_FALSE(QFile::exists(sessionFile()));
    // Lets the queued revoke start; QTRY then polls for up to 5000 ms until exactly one logout
    // request has arrived.
    QCoreApplication::processEvents();
    QTRY_COMPARE_WITH_TIMEOUT(server.requestsTo(QStringLiteral("/api/fetcher/logout")).size(), 1, 5000);
    // The revoke carries the old token as a bearer credential, even though the account no longer
    // returns it.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/api/fetcher/logout")).at(0).header("Authorization"),
              "Bearer " + tokenA.toLatin1());
    QFile file(identityFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto state = ReelCloudDiskState::decode(file.readAll());
    ASSERT_TRUE(state);
    // The user member is gone from the identity file, while the u1 partition remains.
    EXPECT_FALSE(state->user);
    EXPECT_TRUE(state->partitions.contains(QStringLiteral("u1")));
}

TEST_F(AccountWorld, AFailedSignOutLeavesTheUserSignedInAndNotBusy)
{
    awaitTask(account().start(false));
    signInThroughBrowser(tokenA, QStringLiteral("u1"));
    // A session "file" that cannot be removed.
    QFile::remove(sessionFile());
    QDir().mkpath(QDir(sessionFile()).filePath(QStringLiteral("inside")));
    awaitTask(account().signOut());
    // The failed removal keeps the user signed in, and the sign-out message is not shown.
    EXPECT_TRUE(account().isSignedIn());
    EXPECT_FALSE(account().working());
    EXPECT_FALSE(account().message().startsWith(QStringLiteral("Signed out")));
}

TEST_F(AccountWorld, ASignOutThatFailsWhileASignInRunsDoesNotLeaveTheEngineBusy)
{
    awaitTask(account().start(false));
    // The session path is blocked before the sign-in starts, so the sign-out below fails.
    QDir().mkpath(QDir(sessionFile()).filePath(QStringLiteral("inside"))); // cannot be removed
    server.answer(testing::vendorEmailSignInPath, 200, FakeVendorServer::authReply(tokenA, "u1", "Ada", "a@b.c"));
    // The sign-in task is kept, not awaited, so the sign-out runs while it is still working.
    QCoro::Task<void> signingIn = account().signIn(QStringLiteral("a@b.c"), QStringLiteral("x"));
    EXPECT_TRUE(account().working());
    // Even a failed sign-out leaves the engine not busy.
    awaitTask(account().signOut());
    EXPECT_FALSE(account().working());
    awaitTask(std::move(signingIn));
    EXPECT_FALSE(account().working());
    EXPECT_FALSE(account().isSignedIn()) << "the overtaken sign-in publishes nothing";
}

TEST_F(AccountWorld, AStaleCallbackLeavesThePendingSignInIntact)
{
    awaitTask(account().start(false));
    const QDateTime created = QDateTime::currentDateTimeUtc();
    // A fixed clock sets the attempt's creation time at created.
    account().setClock([created] { return created; });
    service->browserSignIn(std::nullopt);
    ASSERT_EQ(opened.size(), 1);
    const QString callback = callbackFor(stateOf(opened.at(0)));
    server.answer(authPath, 200, FakeVendorServer::authReply(tokenA, "u1", "Ada", "a@b.c"));

    // 700 s is past the 600 s window the browser-attempt test pins down, so the callback is
    // refused before any request.
    account().setClock([created] { return created.addSecs(700); });
    awaitTask(service->receive(callback));
    EXPECT_EQ(account().message(), invalidLink);
    EXPECT_TRUE(account().hasPendingAttempt());
    EXPECT_TRUE(server.requests().isEmpty());

    // At 30 s the same callback is accepted, which shows the stale refusal did not consume the
    // attempt.
    account().setClock([created] { return created.addSecs(30); });
    awaitTask(service->receive(callback));
    EXPECT_TRUE(account().isSignedIn());
}

// Notes what the identity file says at the moment a token is stored.
class WatchingVault final : public ReelCloudTokenVault {
public:
    WatchingVault(std::shared_ptr<ReelCloudTokenVault> inner, QString identity)
        : inner_(std::move(inner)), identity_(std::move(identity))
    {
    }
    Expected<std::optional<QString>, ReelCloudError> read() override { return inner_->read(); }
    // An identity file that cannot be opened is recorded as empty bytes.
    Expected<void, ReelCloudError> save(const QString& token) override
    {
        QFile file(identity_);
        file.open(QIODevice::ReadOnly);
        seen.append(file.readAll());
        return inner_->save(token);
    }
    Expected<void, ReelCloudError> remove() override { return inner_->remove(); }
    // One entry per save, in call order.
    QList<QByteArray> seen;

private:
    std::shared_ptr<ReelCloudTokenVault> inner_;
    QString identity_;
};

TEST(AccountEngine, TheStoredUserIsClearedBeforeAnotherAccountsTokenIsStored)
{
    FakeVendorServer server;
    const QString folder = QDir(testing::TemporaryHome::path()).filePath(QStringLiteral("engine"));
    const QString identity = QDir(folder).filePath(QStringLiteral("identity-v1.json"));
    auto keychain = std::make_shared<InMemoryKeychain>();
    // The watching vault wraps an encrypted session built with only a path and keychain.
    auto vault = std::make_shared<WatchingVault>(
        std::make_shared<ReelCloudEncryptedSession>(QDir(folder).filePath(QStringLiteral("session.enc")), keychain), identity);
    UserDefaults defaults(QDir(folder).filePath(QStringLiteral("defaults.json")));
    ReelCloudHTTPClient client(std::optional<QUrl>(server.origin()));
    // The account is built directly, with a lambda supplying the origin for each call.
    ReelCloudAccount account(identity, vault, client, defaults, [&] { return std::optional<QUrl>(server.origin()); });
    awaitTask(account.start(false));

    server.answer(testing::vendorEmailSignInPath, 200, FakeVendorServer::authReply(tokenA, "u1", "Ada", "a@b.c"));
    awaitTask(account.signIn(QStringLiteral("a@b.c"), QStringLiteral("x")));
    ASSERT_TRUE(account.isSignedIn());

    server.answer(authPath, 200, FakeVendorServer::authReply(tokenB, "u2", "Bo", "bo@b.c"));
    // beginBrowserSignIn returns the page to open, or nothing when it cannot build one.
    const auto page = account.beginBrowserSignIn(ReelCloudProvider::google);
    ASSERT_TRUE(page);
    awaitTask(account.receive(callbackFor(stateOf(*page))));
    ASSERT_EQ(account.user()->id, QStringLiteral("u2"));
    // Two saves, u1's token then u2's; entry 1 is the identity file just before u2's token was
    // stored.
    ASSERT_EQ(vault->seen.size(), 2);
    const auto before = ReelCloudDiskState::decode(vault->seen.at(1));
    ASSERT_TRUE(before);
    EXPECT_FALSE(before->user) << "the first account was still named when the second one's token was stored";
}

// Without a keyring to keep the session key in the user is signed in for this session
// only, and told why: no keyring at all, or its prompt cancelled (not a missing keyring).
TEST(AccountEngine, WithoutASecretStoreTheSessionIsNotKept)
{
    struct Case {
        const char* name;
        // The keychain status to fail with, also used to name the row's folder.
        int32_t keyring;
        QString told;
    };
    // Two refusals, each with its own folder, server and account, so the rows share no files.
    for (const Case& row : {Case{"no keyring", KeychainStatus::notAvailable,
                                 QStringLiteral("Signed in for this session only: no keyring is available, so you will "
                                                "sign in again next time.")},
                            Case{"the keyring's prompt cancelled", KeychainStatus::userCanceled,
                                 QStringLiteral("Signed in for this session only: the keyring's prompt was cancelled, so "
                                                "you will sign in again next time.")}}) {
        SCOPED_TRACE(row.name);
        FakeVendorServer server;
        const QString folder = QDir(testing::TemporaryHome::path()).filePath(QStringLiteral("nostore-%1").arg(row.keyring));
        auto keychain = std::make_shared<InMemoryKeychain>();
        // Every keychain call fails with this status.
        keychain->failWith(row.keyring);
        auto vault = std::make_shared<ReelCloudEncryptedSession>(QDir(folder).filePath(QStringLiteral("session.enc")), keychain);
        UserDefaults defaults(QDir(folder).filePath(QStringLiteral("defaults.json")));
        ReelCloudHTTPClient client(std::optional<QUrl>(server.origin()));
        ReelCloudAccount account(QDir(folder).filePath(QStringLiteral("identity-v1.json")), vault, client, defaults,
                                 [&] { return std::optional<QUrl>(server.origin()); });
        awaitTask(account.start(false));
        server.answer(testing::vendorEmailSignInPath, 200, FakeVendorServer::authReply(tokenA, "u1", "Ada", "a@b.c"));
        awaitTask(account.signIn(QStringLiteral("a@b.c"), QStringLiteral("x")));
        EXPECT_TRUE(account.isSignedIn());
        // Sign-in still succeeds, and the message names which of the two causes applied.
        EXPECT_EQ(account.message(), row.told);
        // No session file is left behind, so the next launch restores nothing.
        EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("session.enc"))));
    }
}

TEST(BrowserAttempt, LoginUrlAndCallbackChecks)
{
    // A fixed creation time makes the window checks at the end exact.
    const QDateTime created(QDate(2025, 1, 1), QTime(12, 0), Qt::UTC);
    const auto attempt = ReelCloudBrowserAttempt::make(created);
    // The state is 64 lower-case characters and differs from the verifier.
    EXPECT_EQ(attempt.state.size(), 64);
    EXPECT_EQ(attempt.state, attempt.state.toLower());
    EXPECT_NE(attempt.state, attempt.verifier);

    const QUrl origin(QStringLiteral("https://kelmar.com"));
    // Without a provider the page has three items: app_callback=fetcher, state, then a
    // 43-character challenge.
    const auto plain = QUrlQuery(attempt.loginURL(origin, std::nullopt)).queryItems();
    ASSERT_EQ(plain.size(), 3);
    EXPECT_EQ(plain.at(0), qMakePair(QStringLiteral("app_callback"), QStringLiteral("fetcher")));
    EXPECT_EQ(plain.at(1).first, QStringLiteral("state"));
    EXPECT_EQ(plain.at(2).second.size(), 43);
    // A provider adds a fourth item after those three.
    EXPECT_EQ(QUrlQuery(attempt.loginURL(origin, ReelCloudProvider::facebook)).queryItems().at(3),
              qMakePair(QStringLiteral("provider"), QStringLiteral("facebook")));
    // RFC 7636 appendix B.
    EXPECT_EQ(ReelCloudBrowserAttempt::challenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));

    const QString s = attempt.state;
    const QString c = codeHex;
    const QDateTime now = created.addSecs(10);
    // Only two forms are accepted: state then code, and a trailing slash with code first. An
    // upper-case code or state, an extra item, a fragment, a port, user info, an extra path, a
    // duplicated state with no code, another scheme, a 63-character code or a missing "//" are
    // each refused.
    const std::pair<QString, bool> cases[] = {
        {QStringLiteral("kelmar-clipboard://auth-callback?state=%1&code=%2").arg(s, c), true},
        {QStringLiteral("kelmar-clipboard://auth-callback/?code=%2&state=%1").arg(s, c), true},
        {QStringLiteral("kelmar-clipboard://auth-callback?state=%1&code=%2").arg(s, c.toUpper()), false},
        {QStringLiteral("kelmar-clipboard://auth-callback?state=%1&code=%2&x=1").arg(s, c), false},
        {QStringLiteral("kelmar-clipboard://auth-callback?state=%1&code=%2#f").arg(s, c), false},
        {QStringLiteral("kelmar-clipboard://auth-callback:99?state=%1&code=%2").arg(s, c), false},
        {QStringLiteral("kelmar-clipboard://me@auth-callback?state=%1&code=%2").arg(s, c), false},
        {QStringLiteral("kelmar-clipboard://auth-callback/x?state=%1&code=%2").arg(s, c), false},
        {QStringLiteral("kelmar-clipboard://auth-callback?state=%1&state=%1").arg(s), false},
        {QStringLiteral("kelmar-clipboard://auth-callback?state=%1&code=%2").arg(s.toUpper(), c), false},
        {QStringLiteral("https://auth-callback?state=%1&code=%2").arg(s, c), false},
        {QStringLiteral("kelmar-clipboard://auth-callback?state=%1&code=%2").arg(s, c.left(63)), false},
        {QStringLiteral("kelmar-clipboard:auth-callback?state=%1&code=%2").arg(s, c), false}};
    for (const auto& [text, accepted] : cases)
        EXPECT_EQ(attempt.code(text, now).has_value(), accepted) << qPrintable(text);

    const QString good = callbackFor(s);
    // The window is half-open: 599.9 s after creation is accepted, 600 s is refused, and a time
    // before creation is refused too.
    EXPECT_TRUE(attempt.code(good, created.addMSecs(599'900)));
    EXPECT_FALSE(attempt.code(good, created.addSecs(600)));
    EXPECT_FALSE(attempt.code(good, created.addSecs(-1)));
}

TEST(AccountHandoff, RewritesOnlyTheSignInPage)
{
    const QString host = QStringLiteral("kelmar.com");
    const QUrl google(QStringLiteral("https://kelmar.com/account/?state=s&challenge=c&app_callback=fetcher&provider=google"));
    // A provider page moves to the provider's start path, drops app_callback and appends
    // app=clipboard.
    const auto rewritten = ClipboardAccountHandoff::url(google, host);
    ASSERT_TRUE(rewritten);
    EXPECT_EQ(rewritten->toString(),
              QStringLiteral("https://kelmar.com/api/auth/google/start?state=s&challenge=c&provider=google&app=clipboard"));
    // With app=clipboard already present, and facebook as the provider, the page keeps /account/
    // and app moves to the end, still appearing once.
    const QUrl twice(QStringLiteral("https://kelmar.com/account/?app=clipboard&state=s&challenge=c&provider=facebook"));
    EXPECT_EQ(ClipboardAccountHandoff::url(twice, host)->toString(),
              QStringLiteral("https://kelmar.com/account/?state=s&challenge=c&provider=facebook&app=clipboard"));
    // Refused: http, another host, /account with no trailing slash, and a page with no challenge.
    for (const char* refused : {"http://kelmar.com/account/?state=s&challenge=c", "https://evil.com/account/?state=s&challenge=c",
                                "https://kelmar.com/account?state=s&challenge=c", "https://kelmar.com/account/?state=s"})
        EXPECT_FALSE(ClipboardAccountHandoff::url(QUrl(QString::fromUtf8(refused)), host)) << refused;

    // The registration page has one returnTo item holding the hand-off page's path and query,
    // compared here after full decoding.
    const auto registration = ClipboardAccountHandoff::registrationURL(*ClipboardAccountHandoff::url(twice, host), host);
    ASSERT_TRUE(registration);
    EXPECT_EQ(registration->path(), QStringLiteral("/register"));
    const auto items = QUrlQuery(*registration).queryItems(QUrl::FullyDecoded);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.at(0).first, QStringLiteral("returnTo"));
    EXPECT_EQ(items.at(0).second, QStringLiteral("/account/?state=s&challenge=c&provider=facebook&app=clipboard"));
    // Pages whose app is not clipboard, or that have no query, get no registration page.
    EXPECT_FALSE(ClipboardAccountHandoff::registrationURL(QUrl(QStringLiteral("https://kelmar.com/account/?app=other")), host));
    EXPECT_FALSE(ClipboardAccountHandoff::registrationURL(QUrl(QStringLiteral("https://kelmar.com/account/")), host));
}

TEST_F(AccountWorld, HandOffStates)
{
    awaitTask(account().start(false));
    service->browserSignIn(ReelCloudProvider::google);
    ASSERT_EQ(opened.size(), 1);
    // A provider sign-in opens the provider's start path directly.
    EXPECT_EQ(opened.at(0).path(), QStringLiteral("/api/auth/google/start"));
    // While a wait is active, a second sign-in opens nothing.
    service->browserSignIn(std::nullopt);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(service->browserMessage(), QStringLiteral("A sign-in window is already open."));

    // Another scheme or host changes nothing; a callback clears the hand-off first.
    awaitTask(service->receive(QStringLiteral("kelmar-clipboard://other?state=x&code=y")));
    EXPECT_TRUE(service->isBrowserAuthActive());
    awaitTask(service->receive(QStringLiteral("https://auth-callback?state=x&code=y")));
    EXPECT_TRUE(service->isBrowserAuthActive());
    // The callback scheme and host end the wait before the state is checked. The bad state x is
    // then refused, and the pending attempt survives.
    awaitTask(service->receive(QStringLiteral("kelmar-clipboard://auth-callback?state=x&code=y")));
    EXPECT_FALSE(service->isBrowserAuthActive());
    EXPECT_TRUE(service->browserMessage().isEmpty());
    EXPECT_TRUE(account().hasPendingAttempt());

    // With browserWorks false the opener fails at once, and the wait ends in the same call.
    browserWorks = false;
    service->createAccount();
    EXPECT_FALSE(service->isBrowserAuthActive());
    EXPECT_EQ(service->browserMessage(), QStringLiteral("Could not open your default browser. Please try again."));
    EXPECT_EQ(opened.last().path(), QStringLiteral("/register"));

    // A browser that was started but did not open (xdg-open failed later) ends the wait
    // with the same message; once nothing waits, a late report changes nothing.
    browserWorks = true;
    // This time the failure report is stored, and the wait stays active.
    service->createAccount();
    ASSERT_TRUE(service->isBrowserAuthActive());
    EXPECT_EQ(service->browserMessage(), QStringLiteral("Complete sign-in in your browser, then return to this app."));
    const auto firstFailed = openFailures.last();
    firstFailed();
    EXPECT_FALSE(service->isBrowserAuthActive());
    EXPECT_EQ(service->browserMessage(), QStringLiteral("Could not open your default browser. Please try again."));
    service->setBrowserMessage(QString());
    // Called again once nothing waits, the old report leaves the cleared message empty.
    firstFailed();
    EXPECT_TRUE(service->browserMessage().isEmpty());
    // Nor does the late report of a sign-in the user cancelled stop the one started after it.
    service->browserSignIn(std::nullopt);
    const auto cancelledFailed = openFailures.last();
    // The user cancels the first wait, and a new sign-in starts another.
    service->setBrowserAuthActive(false);
    service->browserSignIn(std::nullopt);
    ASSERT_TRUE(service->isBrowserAuthActive());
    // The cancelled attempt's late report must not end the new wait.
    cancelledFailed();
    EXPECT_TRUE(service->isBrowserAuthActive());
    EXPECT_EQ(service->browserMessage(), QStringLiteral("Complete sign-in in your browser, then return to this app."));
    service->setBrowserAuthActive(false);

    // An origin that is not https (and not loopback) prepares nothing.
    defaults.setString(QLatin1String(Settings::vendorOrigin.name), QStringLiteral("http://kelmar.com"));
    service->browserSignIn(std::nullopt);
    EXPECT_EQ(service->browserMessage(), QStringLiteral("Could not prepare secure Clipboard History sign-in. Please try again."));
}

TEST(AccountStorage, HonoursOnlyAnAbsoluteIsolatedFolder)
{
    // An absolute path is used as given, with "Kelmar Account" appended.
    qputenv("KELMAR_ISOLATED_DATA_DIRECTORY", "/tmp/isolated");
    EXPECT_EQ(ClipboardAccountStorage::directory(), QStringLiteral("/tmp/isolated/Kelmar Account"));
    // A relative path is ignored; the default folder ends in the application's own folder and is
    // absolute.
    qputenv("KELMAR_ISOLATED_DATA_DIRECTORY", "relative");
    EXPECT_TRUE(ClipboardAccountStorage::directory().endsWith(QStringLiteral("/Kelmar Clipboard History/Kelmar Account")));
    EXPECT_TRUE(QDir::isAbsolutePath(ClipboardAccountStorage::directory()));
    // Unset, so later tests in the process see the default folder.
    qunsetenv("KELMAR_ISOLATED_DATA_DIRECTORY");
}

} // namespace
} // namespace kelmar
