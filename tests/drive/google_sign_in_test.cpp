/*
 * Runs the Google Drive sign-in of ClipboardGoogleDriveSync end to end against a FakeGoogleServer,
 * with an in-memory keychain and a defaults file in a temporary folder. The GoogleSignIn fixture
 * points the client ID and endpoint settings at the fake server. It builds the engine with an
 * openBrowser hook that records the consent address and then, on a later event-loop turn, acts as
 * the browser: it registers a grant on the fake server and sends the chosen redirect to the
 * engine's loopback listener. Tests then check the consent query, the exchange form, the keychain,
 * the status text and the fake server's request log. Standalone tests cover the lifetime clamp,
 * the callback parser, page escaping, form encoding and PKCE values without an engine.
 */
#include "drive/clipboard_google_drive_sync.h"
#include "drive/google_oauth.h"

#include "history/clipboard_model.h"
#include "platform/keychain.h"
#include "platform/user_defaults.h"
#include "support/await_task.h"
#include "support/captured_log.h"
#include "support/fake_google_server.h"
#include "support/qstring_printer.h"
#include "support/recording_keychain.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <QWidget>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using testing::awaitTask;
using testing::FakeGoogleServer;
using testing::waitForPostedEvents;
using testing::waitUntil;

// The keychain item where the engine keeps the refresh token; tests seed and read the keychain
// under exactly this service and account pair.
const QString service = ClipboardDriveConnection::keychainService;
const QString account = ClipboardDriveConnection::keychainAccount;

// Sends one raw request to the loopback listener and returns the whole answer.
QByteArray sendToListener(quint16 port, const QByteArray& request)
{
    // A blocking socket on the calling thread, so this helper only returns once the listener has
    // answered and closed, or the five-second waits have run out.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // An empty answer means nothing accepted within five seconds; callers that look for text in
    // the answer then fail their check.
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(request);
    QByteArray answer;
    // The listener closes after replying, so reading until the socket is unconnected gathers the
    // whole reply; the polling relies on waitUntil letting the engine's listener run in the
    // meantime.
    waitUntil([&] {
        answer += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }, 5000);
    // Appends bytes that arrived between the last poll and the close; after a timeout the partial
    // answer is returned as it is.
    return answer + socket.readAll();
}

// What the fake browser does with the consent page.
enum class Consent { grant, refuse, noCode, ignore, iconFirst };

// A minimal HTTP/1.1 GET as a browser would send it when following the redirect; target must begin
// with the path, for example "/oauth2redirect?state=S&code=c".
QByteArray redirectRequest(const QByteArray& target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// Each test gets a fresh folder, fake server, defaults file and keychain. The engine is only built
// in makeEngine, so a test can first seed the keychain, choose the consent mode or timeout, or
// supply its own keychain.
class GoogleSignIn : public ::testing::Test {
protected:
    // Declared before defaults because members initialise in declaration order, and defaults takes
    // its file path from this folder.
    QTemporaryDir folder;
    FakeGoogleServer server;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    // Shared with the engine through Environment::keychain, so the test can seed it, inspect it or
    // make it fail while the engine holds it.
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    std::shared_ptr<Keychain> engineKeychain; // the engine's, when not the one above
    // Read by browse when the engine opens the consent page; set it before makeEngine or before
    // signIn.
    Consent consent = Consent::grant;
    // Stays invalid until the engine asks to open a browser; tests wait on isValid() to know that
    // the listener port and state can be read from it.
    QUrl consentURL;
    // The first answer the listener gave in browse. For iconFirst this is the favicon reply, which
    // is kept instead of the redirect's reply. Tests that run browse more than once clear it in
    // between.
    QByteArray listenerAnswer;
    // Optional so a test can destroy the engine and build another with the same defaults and
    // keychain, which simulates the next program start.
    std::optional<ClipboardGoogleDriveSync> engine;
    // The sign-in wait handed to the engine; the unfinished-sign-in test lowers it so the ignore
    // case times out quickly.
    int timeoutMilliseconds = 60'000;

    GoogleSignIn()
    {
        // Written before any engine exists so the engine picks up the fake server's client ID and
        // endpoints when it is built; one test removes the client ID again before makeEngine.
        defaults.setString(Settings::key(Settings::googleOAuthClientID), FakeGoogleServer::clientID);
        defaults.setString(Settings::key(Settings::googleAuthorizationEndpoint), server.authorizationEndpoint().toString());
        defaults.setString(Settings::key(Settings::googleTokenEndpoint), server.tokenEndpoint().toString());
        defaults.setString(Settings::key(Settings::googleDriveBaseURL), server.origin().toString());
        defaults.setString(Settings::key(Settings::googleRevocationEndpoint), server.revocationEndpoint().toString());
    }

    ~GoogleSignIn() override
    {
        // Runs when every test ends: the fake server collects what it found wrong in the requests
        // it received (form order, verifier against challenge, redirect address), and any such
        // finding fails the test.
        EXPECT_TRUE(server.problems().isEmpty()) << server.problems().join(QLatin1Char('\n')).toStdString();
    }

    void makeEngine()
    {
        ClipboardGoogleDriveSync::Environment environment;
        environment.defaults = &defaults;
        // A keychain the test supplied in engineKeychain takes precedence over the fixture's
        // in-memory one.
        environment.keychain = engineKeychain ? engineKeychain : keychain;
        environment.signInTimeoutMilliseconds = timeoutMilliseconds;
        // Stands in for the system browser. It records the address and returns true at once,
        // deferring browse through a zero timer so connectAccount returns before any redirect
        // arrives.
        environment.openBrowser = [this](const QUrl& url) {
            consentURL = url;
            QTimer::singleShot(0, [this, url] { browse(url); });
            return true;
        };
        // emplace destroys any engine from an earlier makeEngine before constructing the new one,
        // so a test can call this repeatedly.
        engine.emplace(environment);
        // A new engine first checks for a saved connection; it is ready to use once its status has
        // moved past that text, ending up connected when a token is stored and "Not connected"
        // otherwise.
        ASSERT_TRUE(waitUntil([&] { return engine->activity().status() != QStringLiteral("Checking saved Google Drive connection…"); }, 5000));
    }

    // Acts as the user in the browser. It reads the redirect address, state and challenge from the
    // consent URL and registers code-1 on the fake server for that challenge and redirect, so only
    // an exchange with the matching verifier gets access-1 and refresh-1 for 3600 s. It then sends
    // whichever redirect the consent mode asks for.
    void browse(const QUrl& url)
    {
        const QUrlQuery query(url);
        const QString redirect = query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
        const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
        // The grant is registered in every mode, including refusal, a missing code and ignore;
        // tests of those modes then confirm that no token request was made.
        server.grant({QStringLiteral("code-1"), query.queryItemValue(QStringLiteral("code_challenge")), redirect},
                     QStringLiteral("access-1"), QStringLiteral("refresh-1"), 3600);
        const quint16 port = QUrl(redirect).port();
        // The grant redirect: correct state, code-1 and an extra scope item that does not prevent
        // the sign-in from succeeding.
        QByteArray target = "/oauth2redirect?state=" + state.toUtf8() + "&code=code-1&scope=x";
        switch (consent) {
        case Consent::grant:
            break;
        case Consent::refuse:
            target = "/oauth2redirect?error=access_denied&state=" + state.toUtf8();
            break;
        case Consent::noCode:
            target = "/oauth2redirect?state=" + state.toUtf8();
            break;
        case Consent::ignore:
            // No redirect is sent; the test either drives the listener itself or lets the sign-in
            // time out or be cancelled.
            return;
        case Consent::iconFirst:
            // The icon request arrives first and gets the invalid-callback page. The redirect that
            // follows repeats state, and the parser keeps the first value (as in the
            // state=A&state=B case below), so the sign-in still succeeds.
            listenerAnswer = sendToListener(port, "GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            target = "/oauth2redirect?state=" + state.toUtf8() + "&state=other&code=code-1";
            break;
        }
        const QByteArray answer = sendToListener(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        // Keeps an answer recorded earlier, such as the favicon reply, so the iconFirst test can
        // inspect it.
        if (listenerAnswer.isEmpty())
            listenerAnswer = answer;
    }

    // The sign-in's state and loopback port, read from the consent address.
    QByteArray consentState() const
    {
        // Empty when no consent URL has been recorded yet.
        return QUrlQuery(consentURL).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded).toUtf8();
    }
    quint16 listenerPort() const
    {
        return QUrl(QUrlQuery(consentURL).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded)).port();
    }

    // A browser sign-in to its end; the account it reaches is confirmed when asked.
    bool signIn()
    {
        bool succeeded = false;
        bool finished = false;
        // The handler sees this call's locals: it must not outlive the call, or a later
        // sign-in on the same engine would write into a finished stack frame.
        const QMetaObject::Connection connection =
            QObject::connect(&engine->connection(), &ClipboardDriveConnection::signInFinished, [&](bool ok) {
                succeeded = ok;
                finished = true;
            });
        // Confirms the account the browser reached as soon as it is pending. The call is queued on
        // the event loop so that confirmAccount does not run inside the engine's own signal
        // emission.
        const QMetaObject::Connection confirmation =
            QObject::connect(&engine->connection(), &ClipboardDriveConnection::pendingAccountChanged, [&] {
                // The signal may arrive with no pending account; only a non-empty address is
                // confirmed.
                if (!engine->connection().pendingAccountEmail().isEmpty())
                    QTimer::singleShot(0, &*engine, [&] { engine->connection().confirmAccount(); });
            });
        // Called without a model, so success means connected and no sync round follows.
        engine->connection().connectAccount();
        // Immediately after the call the engine is either busy or already finished, as happens
        // when no client ID is set.
        EXPECT_TRUE(engine->activity().isSyncing() || finished);
        // Twenty seconds covers the browser step, the exchange, the account lookup, the
        // confirmation and the keychain write.
        EXPECT_TRUE(waitUntil([&] { return finished; }, 20'000));
        // Both connections are dropped before returning, so later emissions cannot reach the
        // locals captured by reference.
        QObject::disconnect(confirmation);
        QObject::disconnect(connection);
        EXPECT_FALSE(engine->activity().isSyncing());
        return succeeded;
    }

    QList<FakeGoogleServer::Request> tokenRequests() const
    {
        // Picks out the token-endpoint requests from the fake server's log, which covers both code
        // exchanges and refreshes; a fresh list is built on each call.
        QList<FakeGoogleServer::Request> found;
        for (const auto& request : server.requests())
            if (request.path == QLatin1String("/token"))
                found.append(request);
        return found;
    }
};

// TokenResponse::decode clamps expires_in to between 0 and 86 400 seconds. Negative values become
// 0 and anything over a day becomes a day, including values at and beyond the 64-bit signed limits
// in either direction, and each case must still decode.
TEST(GoogleTokenAnswer, ALifetimeIsKeptWithinNoneAndADay)
{
    const struct {
        const char* expiresIn;
        qint64 kept;
    } cases[] = {{"3599", 3599}, {"0", 0}, {"-30", 0}, {"86401", 86'400}, {"9223372036854775807", 86'400},
                 {"18446744073709551615", 86'400}, {"-9223372036854775808", 0}};
    for (const auto& c : cases) {
        // For example {"access_token":"a","expires_in":-30} decodes to an expiresIn of 0, and
        // 86401 becomes 86 400.
        const auto answer = TokenResponse::decode(QByteArray(R"({"access_token":"a","expires_in":)") + c.expiresIn + "}");
        ASSERT_TRUE(answer) << c.expiresIn;
        EXPECT_EQ(answer->expiresIn, c.kept) << c.expiresIn;
    }
}

// A granted sign-in checked step by step: the consent query, the exchange form, where the refresh
// token ends up, the listener's reply and its shutdown, and a first Drive call made with the new
// access token.
TEST_F(GoogleSignIn, ConsentRedirectAndExchangeConnectTheAccount)
{
    makeEngine();
    EXPECT_EQ(engine->activity().status(), QStringLiteral("Not connected"));
    ASSERT_TRUE(signIn()) << engine->activity().status().toStdString();
    EXPECT_TRUE(engine->connection().isConnected());
    EXPECT_EQ(engine->activity().status(), QStringLiteral("Google Drive connected"));

    // The consent address: nine items in their order, PKCE S256 and a bound port.
    const QList<QPair<QString, QString>> items = QUrlQuery(consentURL).queryItems(QUrl::FullyDecoded);
    // Only the names are collected, so the comparison below checks their order as well as their
    // presence.
    QStringList names;
    for (const auto& item : items)
        names.append(item.first);
    EXPECT_EQ(names, (QStringList{"client_id", "redirect_uri", "response_type", "scope", "code_challenge",
                                  "code_challenge_method", "state", "access_type", "prompt"}));
    const QUrlQuery consentQuery(consentURL);
    const QString redirect = consentQuery.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
    // The redirect must be the IPv4 loopback literal with a non-zero port that has no leading
    // zero, followed by exactly the /oauth2redirect path that the callback parser accepts.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^http://127\\.0\\.0\\.1:[1-9][0-9]*/oauth2redirect$")).match(redirect).hasMatch());
    // 43 characters is the unpadded base64url length of a 32-byte SHA-256 digest, which is what
    // S256 PKCE sends.
    EXPECT_EQ(consentQuery.queryItemValue(QStringLiteral("code_challenge")).size(), 43);
    // 32 uppercase hexadecimal digits, that is 16 bytes of state.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(consentQuery.queryItemValue(QStringLiteral("state"))).hasMatch());
    EXPECT_EQ(consentQuery.queryItemValue(QStringLiteral("prompt"), QUrl::FullyDecoded), QStringLiteral("consent select_account"));
    EXPECT_EQ(consentQuery.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded), GoogleDriveSettings::defaultOAuthScope);

    // The exchange: exact form (the fake checks order, verifier against challenge and the
    // redirect address), and the refresh token only in the keyring.
    ASSERT_EQ(tokenRequests().size(), 1);
    const QByteArray body = tokenRequests().at(0).body;
    const QString verifier = QUrlQuery(QString::fromUtf8(body)).queryItemValue(QStringLiteral("code_verifier"));
    // 64 characters from the base64url alphabet with no padding, matching what PkceValues::make
    // produces below.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{64}$")).match(verifier).hasMatch());
    // formEncoded sorts by key, so client_id, code and code_verifier lead the form, and grant_type
    // and redirect_uri close it, with the redirect percent-encoded as a value.
    EXPECT_TRUE(body.startsWith("client_id=test-client.apps.example&code=code-1&code_verifier="));
    EXPECT_TRUE(body.endsWith("&grant_type=authorization_code&redirect_uri=" + QUrl::toPercentEncoding(redirect)));
    QByteArray stored;
    EXPECT_EQ(keychain->copyPassword(service, account, &stored), KeychainStatus::success);
    EXPECT_EQ(stored, "refresh-1");
    // Short-circuits when no defaults file exists; otherwise the file's bytes must not contain the
    // refresh token.
    EXPECT_FALSE(QFile(defaults.filePath()).exists() && [&] {
        QFile file(defaults.filePath());
        file.open(QIODevice::ReadOnly);
        return file.readAll().contains("refresh-1");
    }());
    // A complete, closed HTTP reply with an HTML page, which lets sendToListener read until
    // disconnect.
    EXPECT_TRUE(listenerAnswer.startsWith("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n\r\n"));
    EXPECT_TRUE(listenerAnswer.contains("Google sign-in is complete."));

    // The listener is gone once the sign-in ended.
    QTcpSocket late;
    // Connecting to the redirect port must fail within a second, since the listener has stopped.
    late.connectToHost(QHostAddress::LocalHost, QUrl(redirect).port());
    EXPECT_FALSE(late.waitForConnected(1000));

    // Account details come from Drive with the new access token.
    server.setAccountEmail(QStringLiteral("grace@example.com"), QStringLiteral("+98765"));
    awaitTask(engine->connection().loadAccountIdentity());
    EXPECT_EQ(engine->connection().accountEmail(), QStringLiteral("grace@example.com"));
    // The fake's value "+98765" comes back as 98 765 bytes, so a leading plus sign is accepted.
    EXPECT_EQ(engine->connection().backupStorageBytes(), 98765);
    // The identity lookup was the most recent request and carried the access token from the
    // exchange.
    EXPECT_EQ(server.requests().last().header("Authorization"), "Bearer access-1");
}

// Passing a model to connectAccount makes the sign-in wait for the user to confirm the account,
// and only then store the token and run a sync round that uploads one backup file.
TEST_F(GoogleSignIn, ASignInWithAHistoryRunsTheFirstSyncRound)
{
    UserDefaults::standard().setBool(Settings::copySound.name, false);
    ClipboardModel model;
    model.add(ClipboardKind::text, QStringLiteral("first"), QByteArray("first"), QStringLiteral("txt"));
    model.togglePin(model.items().front());
    makeEngine();
    // No signIn() here, because that helper would confirm the account at once; this test confirms
    // it by hand.
    engine->connection().connectAccount(&model);
    // The round waits for the user to confirm the account the browser reached.
    ASSERT_TRUE(waitUntil([&] { return !engine->connection().pendingAccountEmail().isEmpty(); }, 20'000)) << engine->activity().status().toStdString();
    EXPECT_EQ(engine->connection().pendingAccountEmail(), QStringLiteral("ada@example.com"));
    EXPECT_EQ(engine->activity().status(), QStringLiteral("Back up to ada@example.com?"));
    EXPECT_FALSE(engine->activity().isSyncing());
    EXPECT_FALSE(engine->connection().isConnected());
    // Until the user confirms, nothing is saved to the keychain and nothing is uploaded.
    EXPECT_EQ(keychain->itemCount(), 0u);
    EXPECT_TRUE(server.files().isEmpty());
    engine->connection().confirmAccount();
    // Confirming clears the pending address straight away, before the keychain write has finished.
    EXPECT_TRUE(engine->connection().pendingAccountEmail().isEmpty());
    // Connected once the keyring keeps the token (on its own thread).
    ASSERT_TRUE(waitUntil([&] { return engine->connection().isConnected(); }, 5000));
    EXPECT_EQ(engine->connection().accountEmail(), QStringLiteral("ada@example.com"));
    ASSERT_TRUE(waitUntil([&] { return engine->activity().status().startsWith(QStringLiteral("Synced ")); }, 20'000))
        << engine->activity().status().toStdString();
    // One pinned item was uploaded and nothing identical was skipped; the rest of the status text
    // is not compared.
    EXPECT_TRUE(engine->activity().status().startsWith(QStringLiteral("Synced 1 cloud items · 0 identical items skipped · ")))
        << engine->activity().status().toStdString();
    EXPECT_FALSE(engine->activity().isSyncing());
    ASSERT_EQ(server.liveFiles().size(), 1);
    EXPECT_EQ(server.liveFiles().first().name, QStringLiteral("Kelmar Clipboard History Backup.json"));
}

// A favicon request sent before the redirect gets the invalid-callback page without ending the
// sign-in.
TEST_F(GoogleSignIn, AnIconRequestFirstStillLetsTheRedirectThrough)
{
    consent = Consent::iconFirst;
    makeEngine();
    ASSERT_TRUE(signIn()) << engine->activity().status().toStdString();
    EXPECT_TRUE(listenerAnswer.contains("Invalid callback. Return to the app."));
}

TEST_F(GoogleSignIn, ForgedRequestsLeaveTheSignInWaitingForTheRealRedirect)
{
    // Another local process that read the consent address knows the state and the port.
    consent = Consent::ignore;
    makeEngine();
    // Two windows stand in for the program's history window and the browser. The browser window is
    // made active so the test can tell whether userReturnedFromBrowser fired.
    QWidget history;
    history.setWindowTitle(QStringLiteral("Kelmar Clipboard History"));
    QWidget browser;
    browser.setWindowTitle(QStringLiteral("Browser"));
    history.show();
    browser.show();
    browser.activateWindow();
    // The program answers the engine's signal by bringing its history windows forward.
    QObject::connect(&engine->connection(), &ClipboardDriveConnection::userReturnedFromBrowser, &history, [&history] {
        history.raise();
        history.activateWindow();
    });
    // The window system has to report the browser as active before the run begins, or the later
    // window checks would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &browser; }, 5000));

    bool finished = false;
    QObject::connect(&engine->connection(), &ClipboardDriveConnection::signInFinished, [&](bool) { finished = true; });
    engine->connection().connectAccount();
    ASSERT_TRUE(waitUntil([&] { return consentURL.isValid(); }, 5000));
    const QByteArray state = consentState();
    // The real code is registered, so if a forged request were wrongly accepted an exchange would
    // follow; the empty token-request list below rules this out.
    server.grant({QStringLiteral("code-1"), QUrlQuery(consentURL).queryItemValue(QStringLiteral("code_challenge")),
                  GoogleOAuth::redirectURI(listenerPort())},
                 QStringLiteral("access-1"), QStringLiteral("refresh-1"), 3600);
    // Each one breaks a single rule: wrong path (root, trailing slash, uppercase), wrong or
    // missing state, or the correct state in lowercase, which fails because the state comparison
    // is case-sensitive, so even a refusal carrying it is ignored.
    const QByteArray forged[] = {
        "/?state=" + state + "&code=code-1",
        "/oauth2redirect/?state=" + state + "&code=code-1",
        "/OAUTH2REDIRECT?state=" + state + "&code=code-1",
        "/oauth2redirect?state=0000&code=other",
        "/oauth2redirect?code=other",
        "/oauth2redirect?state=" + state.toLower() + "&error=access_denied",
    };
    for (const QByteArray& target : forged) {
        SCOPED_TRACE(target.toStdString());
        EXPECT_TRUE(sendToListener(listenerPort(), redirectRequest(target)).contains("Invalid callback. Return to the app."));
        // Lets any queued reaction to the request run before the checks that the sign-in is still
        // waiting.
        QCoreApplication::processEvents();
        EXPECT_TRUE(engine->activity().isSyncing());
        EXPECT_FALSE(finished);
        EXPECT_EQ(engine->activity().status(), QStringLiteral("Waiting for Google authorization in your browser…"));
    }
    EXPECT_TRUE(tokenRequests().isEmpty());
    EXPECT_EQ(QApplication::activeWindow(), &browser) << "only the real redirect brings the history forward";

    // The genuine redirect, carrying the exact state and code, is accepted and is the only request
    // that raises the history window.
    const QByteArray answer = sendToListener(listenerPort(), redirectRequest("/oauth2redirect?state=" + state + "&code=code-1"));
    EXPECT_TRUE(answer.contains("Google sign-in is complete."));
    ASSERT_TRUE(waitUntil([&] { return !engine->connection().pendingAccountEmail().isEmpty(); }, 20'000)) << engine->activity().status().toStdString();
    EXPECT_EQ(QApplication::activeWindow(), &history);
    ASSERT_EQ(tokenRequests().size(), 1);
    // The exchanged code is the one from the genuine redirect.
    EXPECT_TRUE(tokenRequests().first().body.contains("&code=code-1&"));
    engine->connection().confirmAccount();
    EXPECT_TRUE(waitUntil([&] { return finished; }, 5000));
    EXPECT_TRUE(engine->connection().isConnected());
    QByteArray stored;
    EXPECT_EQ(keychain->copyPassword(service, account, &stored), KeychainStatus::success);
    EXPECT_EQ(stored, "refresh-1");
}

TEST_F(GoogleSignIn, AnInjectedCodeSendsNothingAndKeepsNoTokenUntilConfirmed)
{
    // The user was connected before and starts a sign-in (to switch accounts); another
    // local user answers the redirect first with a code of their own account.
    keychain->addPassword(service, account, "stored-refresh");
    UserDefaults::standard().setBool(Settings::copySound.name, false);
    ClipboardModel model;
    model.add(ClipboardKind::text, QStringLiteral("private"), QByteArray("private"), QStringLiteral("txt"));
    model.togglePin(model.items().front());
    consent = Consent::ignore;
    makeEngine();
    ASSERT_TRUE(engine->connection().isConnected());
    // Stays empty while the sign-in runs, so "not finished" can be told apart from "failed".
    std::optional<bool> outcome;
    QObject::connect(&engine->connection(), &ClipboardDriveConnection::signInFinished, [&](bool ok) { outcome = ok; });
    engine->connection().connectAccount(&model);
    ASSERT_TRUE(waitUntil([&] { return consentURL.isValid(); }, 5000));
    server.grant({QStringLiteral("code-mallory"), QUrlQuery(consentURL).queryItemValue(QStringLiteral("code_challenge")),
                  GoogleOAuth::redirectURI(listenerPort())},
                 QStringLiteral("access-mallory"), QStringLiteral("refresh-mallory"), 3600);
    server.setAccountEmailFor(QStringLiteral("access-mallory"), QStringLiteral("mallory@example.net"));
    // Carries the correct state but a code for another account; the listener has no way to tell
    // this from the user's own redirect.
    sendToListener(listenerPort(), redirectRequest("/oauth2redirect?state=" + consentState() + "&code=code-mallory"));

    // The engine stops at the confirmation question and shows the other account's address.
    ASSERT_TRUE(waitUntil([&] { return !engine->connection().pendingAccountEmail().isEmpty(); }, 20'000)) << engine->activity().status().toStdString();
    EXPECT_EQ(engine->connection().pendingAccountEmail(), QStringLiteral("mallory@example.net"));
    EXPECT_EQ(engine->activity().status(), QStringLiteral("Back up to mallory@example.net?"));
    EXPECT_FALSE(outcome.has_value());
    // Nothing was sent but the exchange and the question which account it is.
    QStringList paths;
    for (const auto& request : server.requests())
        paths.append(request.path);
    // Only the exchange and the identity lookup reached the server: no upload and no listing.
    EXPECT_EQ(paths, (QStringList{"/token", "/drive/v3/about"}));
    EXPECT_TRUE(server.files().isEmpty());
    QByteArray stored;
    EXPECT_EQ(keychain->copyPassword(service, account, &stored), KeychainStatus::success);
    EXPECT_EQ(stored, "stored-refresh") << "the earlier connection stays until the user confirms";

    // Declining ends the sign-in as failed, keeps the earlier connection and its token, and sends
    // the other grant's refresh token to the revocation endpoint.
    engine->connection().declineAccount();
    EXPECT_EQ(outcome, std::optional<bool>(false));
    EXPECT_TRUE(engine->connection().pendingAccountEmail().isEmpty());
    EXPECT_TRUE(engine->connection().isConnected());
    EXPECT_EQ(engine->activity().status(), QStringLiteral("Google Drive connected · ready to sync"));
    EXPECT_EQ(keychain->itemCount(), 1u);
    EXPECT_EQ(keychain->copyPassword(service, account, &stored), KeychainStatus::success);
    EXPECT_EQ(stored, "stored-refresh");
    // Revocation happens asynchronously after declineAccount returns, so the test waits for it.
    ASSERT_TRUE(waitUntil([&] { return !server.revokedTokens().isEmpty(); }, 5000));
    EXPECT_EQ(server.revokedTokens(), QStringList{QStringLiteral("refresh-mallory")});
    for (const auto& request : server.requests())
        EXPECT_FALSE(request.path.startsWith(QLatin1String("/upload"))) << request.path.toStdString();
    engine->connection().confirmAccount(); // nothing waits any more
    EXPECT_TRUE(server.files().isEmpty());
    EXPECT_EQ(keychain->copyPassword(service, account, &stored), KeychainStatus::success);
    EXPECT_EQ(stored, "stored-refresh");
}

// When the identity lookup fails after a successful exchange, the sign-in fails, nothing is
// stored, and the fresh refresh token is revoked.
TEST_F(GoogleSignIn, AnAccountWhoseAddressCannotBeReadIsNotKept)
{
    makeEngine();
    // Only the next Drive request fails, which is the identity lookup that follows the exchange.
    server.failNextDriveRequest(500, "{\"error\":{\"code\":500,\"message\":\"Backend Error\"}}");
    EXPECT_FALSE(signIn());
    EXPECT_TRUE(engine->activity().status().startsWith(QStringLiteral("Sign-in failed: "))) << engine->activity().status().toStdString();
    EXPECT_TRUE(engine->connection().pendingAccountEmail().isEmpty());
    EXPECT_FALSE(engine->connection().isConnected());
    EXPECT_EQ(keychain->itemCount(), 0u);
    ASSERT_TRUE(waitUntil([&] { return !server.revokedTokens().isEmpty(); }, 5000));
    EXPECT_EQ(server.revokedTokens(), QStringList{QStringLiteral("refresh-1")});
}

// Refusal, a redirect with no code, and no redirect at all each fail with their own message,
// perform no exchange and store nothing; a granted sign-in on the same engine straight afterwards
// succeeds.
TEST_F(GoogleSignIn, EveryUnfinishedSignInEndsCleanly)
{
    const struct {
        Consent consent;
        const char* status;
    } cases[] = {
        {Consent::refuse, "Sign-in failed: Google sign-in was cancelled or rejected: access_denied"},
        {Consent::noCode, "Sign-in failed: Google sign-in did not return an authorization code."},
        {Consent::ignore, "Sign-in failed: Google sign-in timed out. Please try again."},
    };
    // Short enough for the ignore case to time out quickly.
    timeoutMilliseconds = 300;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        consent = c.consent;
        listenerAnswer.clear();
        // Each case gets a new engine; makeEngine destroys the previous one first.
        makeEngine();
        EXPECT_FALSE(signIn());
        EXPECT_EQ(engine->activity().status(), QString::fromUtf8(c.status));
        EXPECT_FALSE(engine->connection().isConnected());
        EXPECT_EQ(keychain->itemCount(), 0u);
        EXPECT_TRUE(tokenRequests().isEmpty());
        // A new sign-in may start at once.
        consent = Consent::grant;
        ASSERT_TRUE(signIn()) << engine->activity().status().toStdString();
        // Reset for the next case, so that its itemCount and tokenRequests checks start from zero.
        keychain->deletePassword(service, account);
        server.clearRequests();
    }
}

TEST_F(GoogleSignIn, DisconnectingEndsAWaitingSignIn)
{
    consent = Consent::ignore;
    makeEngine();
    bool finished = false;
    QObject::connect(&engine->connection(), &ClipboardDriveConnection::signInFinished, [&](bool) { finished = true; });
    engine->connection().connectAccount();
    ASSERT_TRUE(waitUntil([&] { return consentURL.isValid(); }, 5000));
    engine->connection().connectAccount(); // ignored while busy
    // Disconnecting cancels the waiting sign-in, which finishes as failed with the cancellation
    // message.
    engine->connection().disconnect();
    ASSERT_TRUE(waitUntil([&] { return finished; }, 5000));
    EXPECT_EQ(engine->activity().status(), QStringLiteral("Sign-in failed: Google sign-in was cancelled."));
    EXPECT_FALSE(engine->activity().isSyncing());
}

TEST_F(GoogleSignIn, WithoutAClientIDNothingStarts)
{
    defaults.remove(Settings::key(Settings::googleOAuthClientID));
    makeEngine();
    EXPECT_FALSE(signIn());
    EXPECT_EQ(engine->activity().status(),
              QStringLiteral("Sign-in failed: Google Drive backup is not configured: no Google sign-in client ID is set."));
    // The browser was never opened, since consentURL is still invalid.
    EXPECT_FALSE(consentURL.isValid());
}

// The exchange succeeds, but the keychain refuses to save; the status carries the keychain's
// numeric status as it was returned.
TEST_F(GoogleSignIn, AKeyringThatRefusesFailsTheSignIn)
{
    makeEngine();
    keychain->failWith(KeychainStatus::notAvailable);
    EXPECT_FALSE(signIn());
    EXPECT_EQ(engine->activity().status(),
              QStringLiteral("Sign-in failed: Could not securely save the Google sign-in token (keyring status -25291)."));
    EXPECT_FALSE(engine->connection().isConnected());
}

TEST_F(GoogleSignIn, DisconnectingGivesTheRefreshTokenBackToGoogle)
{
    makeEngine();
    ASSERT_TRUE(signIn()) << engine->activity().status().toStdString();
    EXPECT_TRUE(server.revokedTokens().isEmpty());
    engine->connection().disconnect();
    // The status changes at once, while revocation and removal of the keychain item complete
    // later.
    EXPECT_EQ(engine->activity().status(), QStringLiteral("Not connected"));
    ASSERT_TRUE(waitUntil([&] { return !server.revokedTokens().isEmpty(); }, 5000));
    EXPECT_EQ(server.revokedTokens(), QStringList{QStringLiteral("refresh-1")});
    EXPECT_TRUE(waitUntil([&] { return keychain->itemCount() == 0u; }, 5000));
}

// The keyring's service can keep a call waiting for half a minute. Disconnecting waits
// for none of it, and a sign-in made meanwhile keeps its token: the removal the
// disconnect asked for runs first.
TEST_F(GoogleSignIn, DisconnectingWhileTheKeyringStallsNeitherWaitsNorLosesTheNextSignIn)
{
    // A keychain that records each call and can hold calls until released.
    auto keyring = std::make_shared<testing::RecordingKeychain>();
    // Seeded directly in the underlying store, so the engine starts up connected.
    ASSERT_EQ(keyring->store().addPassword(service, account, "stored-refresh"), KeychainStatus::success);
    engineKeychain = keyring;
    makeEngine();
    ASSERT_TRUE(engine->connection().isConnected());
    (void)keyring->takeCalls();
    // Released however the test ends: the engine's keyring thread must not wait forever.
    const struct Release {
        testing::RecordingKeychain& keyring;
        // Ensures held calls are released on every exit path, including a failed ASSERT.
        ~Release() { keyring.releaseCalls(); }
    } release{*keyring};

    // From here on, keychain calls block until releaseCalls.
    keyring->holdCalls();
    engine->connection().disconnect();
    // All but the keyring item is done on return, while the keyring still holds the call.
    EXPECT_FALSE(engine->connection().isConnected());
    EXPECT_TRUE(engine->connection().accountEmail().isEmpty());
    EXPECT_EQ(engine->activity().status(), QStringLiteral("Not connected"));
    // The disconnect's delete is the one call being held.
    ASSERT_TRUE(waitUntil([&] { return keyring->heldCalls() == 1; }, 5000));
    // The item is still in the store because its deletion is held.
    EXPECT_EQ(keyring->store().itemCount(), 1u);

    // A new sign-in meanwhile, confirmed: its token waits behind the removal.
    bool finished = false;
    bool succeeded = false;
    bool confirmed = false;
    QObject::connect(&engine->connection(), &ClipboardDriveConnection::signInFinished, [&](bool ok) {
        succeeded = ok;
        finished = true;
    });
    // Confirms the pending account on a later event-loop turn and marks that the confirmation has
    // run.
    QObject::connect(&engine->connection(), &ClipboardDriveConnection::pendingAccountChanged, [&] {
        if (!engine->connection().pendingAccountEmail().isEmpty())
            QTimer::singleShot(0, &*engine, [&] {
                engine->connection().confirmAccount();
                confirmed = true;
            });
    });
    engine->connection().connectAccount();
    // Confirmed yet still syncing: the save is queued behind the held delete.
    ASSERT_TRUE(waitUntil([&] { return confirmed && engine->activity().isSyncing(); }, 20'000));
    // Flushes posted events, so a signInFinished that had already been queued would have arrived
    // before the next check.
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_FALSE(finished);
    EXPECT_FALSE(engine->connection().isConnected());
    // The save waits in the queue rather than running beside the delete.
    EXPECT_EQ(keyring->heldCalls(), 1) << "one call at a time, in the order asked";

    keyring->releaseCalls();
    ASSERT_TRUE(waitUntil([&] { return finished; }, 10'000));
    EXPECT_TRUE(succeeded) << engine->activity().status().toStdString();
    EXPECT_TRUE(engine->connection().isConnected());
    EXPECT_EQ(engine->activity().status(), QStringLiteral("Google Drive connected"));
    // The delete runs first; the save then tries an update and afterwards an add, leaving
    // refresh-1 as the only stored token.
    EXPECT_EQ(keyring->takeCalls(), (QStringList{"delete", "update", "add"}));
    // Every keychain call ran off the GUI thread.
    EXPECT_EQ(keyring->guiThreadCalls(), 0) << "the keyring was called on the GUI thread";
    QByteArray kept;
    EXPECT_EQ(keyring->store().copyPassword(service, account, &kept), KeychainStatus::success);
    EXPECT_EQ(kept, "refresh-1");
    // The flag in defaults that records that a token is kept is set only once the save has
    // finished.
    EXPECT_EQ(defaults.boolValue(Settings::key(Settings::googleDriveTokenStored)), std::optional<bool>(true));

    // The next start finds the new account.
    engine.reset();
    makeEngine();
    EXPECT_TRUE(engine->connection().isConnected());
}

TEST_F(GoogleSignIn, AConfirmedAccountIsFoundAtTheNextStart)
{
    makeEngine();
    // Nothing kept yet: later starts need not ask the keyring.
    EXPECT_EQ(defaults.boolValue(Settings::key(Settings::googleDriveTokenStored)), std::optional<bool>(false));
    ASSERT_TRUE(signIn()) << engine->activity().status().toStdString();
    EXPECT_EQ(defaults.boolValue(Settings::key(Settings::googleDriveTokenStored)), std::optional<bool>(true));

    // Simulated restart: the new engine reads the stored-token flag and then the keychain.
    engine.reset();
    makeEngine();
    EXPECT_TRUE(engine->connection().isConnected());
    // A restored connection reports "ready to sync" instead of "Google Drive connected".
    EXPECT_EQ(engine->activity().status(), QStringLiteral("Google Drive connected · ready to sync"));
}

TEST_F(GoogleSignIn, AStoredTokenIsRenewedAMinuteBeforeItExpires)
{
    keychain->addPassword(service, account, "stored-refresh");
    makeEngine();
    EXPECT_TRUE(engine->connection().isConnected());
    EXPECT_EQ(engine->activity().status(), QStringLiteral("Google Drive connected · ready to sync"));

    // No access token yet: the first Drive call refreshes; 59 s left is too little.
    server.acceptRefreshToken(QStringLiteral("stored-refresh"), QStringLiteral("short"), 59);
    // The first call refreshes with the stored token and receives "short", which is valid for 59
    // s.
    auto token = awaitTask(engine->connection().validAccessToken());
    ASSERT_TRUE(token) << token.error().description().toStdString();
    EXPECT_EQ(*token, QStringLiteral("short"));
    EXPECT_EQ(tokenRequests().size(), 1);
    // A refresh form, sorted by key, that contains no code or verifier.
    EXPECT_EQ(tokenRequests().at(0).body, "client_id=test-client.apps.example&grant_type=refresh_token&refresh_token=stored-refresh");

    // 59 s is under the one-minute margin, so the next call refreshes again and receives "long",
    // valid for 61 s.
    server.acceptRefreshToken(QStringLiteral("stored-refresh"), QStringLiteral("long"), 61);
    token = awaitTask(engine->connection().validAccessToken());
    ASSERT_TRUE(token);
    EXPECT_EQ(*token, QStringLiteral("long"));
    // 61 s is over the margin, so this call reuses "long" and the token request count stays at 2.
    token = awaitTask(engine->connection().validAccessToken());
    EXPECT_EQ(*token, QStringLiteral("long"));
    EXPECT_EQ(tokenRequests().size(), 2) << "61 s left is used as it is";
    QByteArray stored;
    keychain->copyPassword(service, account, &stored);
    EXPECT_EQ(stored, "stored-refresh") << "an answer without a refresh token keeps the stored one";

    // A revoked grant fails the Drive call with Google's text and keeps the token.
    server.clearRequests();
    // Disconnecting removes the stored token; the following Drive call is then made with nothing
    // to refresh from.
    engine->connection().disconnect();
    EXPECT_TRUE(waitUntil([&] { return keychain->itemCount() == 0u; }, 5000));
    EXPECT_EQ(engine->activity().status(), QStringLiteral("Not connected"));
    // Listing backups once the keychain item is gone fails with missingRefreshToken.
    const auto listed = awaitTask(engine->connection().driveClient(engine->connection().stopToken()).listBackups());
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().kind(), SyncError::Kind::missingRefreshToken);
}

// The token endpoint's refusal may echo what was sent, the refresh token among it: the
// log keeps its status and Google's reason only.
TEST_F(GoogleSignIn, ARefusedTokenRequestIsLoggedByItsStatusAndReasonNeverByItsBody)
{
    keychain->addPassword(service, account, "stored-refresh");
    makeEngine();
    ASSERT_TRUE(engine->connection().isConnected());
    // Captures log output from this point on.
    testing::CapturedLog log;
    // The refusal body contains a marker in error_uri and an echo of the refresh token, and
    // neither may appear in the log.
    server.failTokenRequests(400, R"({"error":"invalid_grant","error_description":"Token has been expired or revoked.",)"
                                  R"("error_uri":"https://example.test/BODY-MARKER-7F3A","echo":"refresh_token=stored-refresh"})");
    const auto token = awaitTask(engine->connection().validAccessToken());
    ASSERT_FALSE(token);
    // The description the user sees is built from the status and error_description.
    EXPECT_EQ(token.error().description(), QStringLiteral("Google answered HTTP 400: Token has been expired or revoked."));
    // Exactly one log line, carrying the status and the error code only.
    EXPECT_EQ(log.linesContaining(QStringLiteral("kelmar.drive: The token endpoint refused a request: status 400, reason invalid_grant")).size(), 1)
        << log.lines().join(u'\n').toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("BODY-MARKER-7F3A")));
    EXPECT_FALSE(log.contains(QStringLiteral("stored-refresh")));
}

TEST(GoogleOAuthForms, CallbackRequestsAreReadStrictly)
{
    const struct {
        QByteArray request;
        std::optional<OAuthCallback> callback;
    } cases[] = {
        {"GET /oauth2redirect?state=S&code=4%2F0A+b HTTP/1.1\r\nHost: x\r\n\r\n", OAuthCallback{"S", "4/0A+b", std::nullopt}},
        {"GET /oauth2redirect?state=A&state=B&error=access_denied HTTP/1.1\r\n", OAuthCallback{"A", std::nullopt, "access_denied"}},
        {"GET /oauth2redirect?code HTTP/1.1\r\n", OAuthCallback{"", QString(), std::nullopt}},
        // Only the exact redirect path carries a callback.
        {"GET /?state=S&code=c HTTP/1.1\r\n", std::nullopt},
        {"GET /oauth2redirect/?state=S&code=c HTTP/1.1\r\n", std::nullopt},
        {"GET /oauth2redirectx?state=S&code=c HTTP/1.1\r\n", std::nullopt},
        {"GET /x/../oauth2redirect?state=S&code=c HTTP/1.1\r\n", std::nullopt},
        {"GET http://evil/oauth2redirect?state=S&code=c HTTP/1.1\r\n", std::nullopt},
        {"GET /favicon.ico HTTP/1.1\r\n\r\n", std::nullopt},
        {"GET\r\n", std::nullopt},
        {"", std::nullopt},
        {"GET /?state=\xff HTTP/1.1\r\n", std::nullopt},
    };
    // Each request is compared in full against the expected callback, or against the absence of
    // one.
    for (const auto& c : cases)
        EXPECT_EQ(GoogleOAuth::parseCallbackRequest(c.request), c.callback) << c.request.toStdString();

    // The message is HTML-escaped before it is placed in the page body.
    EXPECT_TRUE(GoogleOAuth::responsePage(QStringLiteral("a<b&c"), QStringLiteral("en"), Qt::LeftToRight)
                    .endsWith("<p>a&lt;b&amp;c</p></body></html>"));
    // The page carries the interface language and its direction; a code that is no
    // language tag cannot write into the page.
    EXPECT_TRUE(GoogleOAuth::responsePage(QStringLiteral("x"), QStringLiteral("ar-AE"), Qt::RightToLeft)
                    .contains("<html lang=\"ar-AE\" dir=\"rtl\">"));
    // A language that is not a valid tag falls back to lang "en", with the direction that was
    // passed in.
    EXPECT_TRUE(GoogleOAuth::responsePage(QStringLiteral("x"), QStringLiteral("de\"><script>"), Qt::LeftToRight)
                    .contains("<html lang=\"en\" dir=\"ltr\">"));
    // Keys are sorted; space becomes %20, "+" becomes %2B and "/" becomes %2F in values.
    EXPECT_EQ(GoogleOAuth::formEncoded({{"b", "x y+z"}, {"a", "1/2"}}), "a=1%2F2&b=x%20y%2Bz");
    // These sizes match the verifier and challenge checks applied to the live sign-in above.
    const PkceValues values = PkceValues::make();
    EXPECT_EQ(values.verifier.size(), 64);
    EXPECT_EQ(values.challenge.size(), 43);
    EXPECT_FALSE(values.verifier.contains(QLatin1Char('=')));
    // Each call draws a new state, so two PkceValues differ.
    EXPECT_NE(PkceValues::make().state, values.state);
}

} // namespace
} // namespace kelmar
