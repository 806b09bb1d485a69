/*
 * Drives the account service against a fake vendor server through failures a sign-in must survive:
 * keyring items of the wrong size, no machine identity, another process adding the keyring item
 * first, a vendor address changed while running, restores that fail, callbacks in other letter
 * cases, and plain http on loopback. The ResilientAccount fixture gives each case its own folder,
 * keyring and settings through reset, and relaunch builds a new service over the same files to
 * stand for a restart. Most cases run once per sign-in way, and SCOPED_TRACE names the way and the
 * case in any failure.
 */
#include "account/clipboard_account_origins.h"
#include "account/clipboard_account_service.h"
#include "account/reel_cloud_encrypted_session.h"

#include "platform/keychain.h"
#include "platform/user_defaults.h"
#include "support/await_task.h"
#include "support/fake_vendor_server.h"
#include "support/qstring_printer.h"
#include "support/temporary_home.h"

#include <QDir>
#include <QFile>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using testing::awaitTask;
using testing::FakeVendorServer;

// Tokens and codes of 64 characters; each case compares the restored token with resilientToken to
// show the saved session holds the very token the server returned.
const QString resilientToken = QString(64, QLatin1Char('d'));
const QString resilientCode = QString(64, QLatin1Char('e'));
const QString resilientAuthPath = QStringLiteral("/api/fetcher/auth");
const QString resilientSignInPath = QStringLiteral("/api/fetcher/email-signin");
const QString signedInText = QStringLiteral("Signed in. New downloads will sync metadata to your Kelmar account.");

enum class SignInWay { browser, email };

// Gives SCOPED_TRACE a readable name for the sign-in way of a failing case.
const char* signInWayName(SignInWay way)
{
    return way == SignInWay::browser ? "browser" : "e-mail";
}

// A keyring in which another process adds the session key item between this process's
// look-up and its own add: the add then reports a duplicate.
class RacingKeychain final : public Keychain {
public:
    // Shares the store with the fixture, so keyringItem() reads whatever this wrapper wrote or let
    // through.
    explicit RacingKeychain(std::shared_ptr<InMemoryKeychain> store) : store_(std::move(store)) {}
    int32_t copyPassword(const QString& service, const QString& account, QByteArray* data) override
    {
        return store_->copyPassword(service, account, data);
    }
    int32_t addPassword(const QString& service, const QString& account, const QByteArray& data) override
    {
        // Only the first add races: it puts 32 bytes of its own into the store and reports
        // duplicateItem, as if another process had won; later adds, and all other calls, go
        // straight to the store.
        if (!raced_) {
            raced_ = true;
            store_->addPassword(service, account, QByteArray(32, '\x5a'));
            return KeychainStatus::duplicateItem;
        }
        return store_->addPassword(service, account, data);
    }
    int32_t updatePassword(const QString& service, const QString& account, const QByteArray& data) override
    {
        return store_->updatePassword(service, account, data);
    }
    int32_t deletePassword(const QString& service, const QString& account) override
    {
        return store_->deletePassword(service, account);
    }

private:
    std::shared_ptr<InMemoryKeychain> store_;
    bool raced_ = false;
};

// The account as the application builds it, against the fake vendor service; each case
// gets a folder, keyring and settings of its own.
class ResilientAccount : public ::testing::Test {
protected:
    FakeVendorServer server;
    QString folder;
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    std::unique_ptr<UserDefaults> defaults;
    // Answers with a fixed identity; a case may replace it before calling reset, so the service
    // that reset builds gets the replacement.
    std::function<Expected<QString, ReelCloudError>()> deviceID = []() -> Expected<QString, ReelCloudError> {
        return QStringLiteral("resilient-machine");
    };
    // Every URL the service asks to open in a browser, in order; the browser sign-in reads its
    // state parameter from the last one.
    QList<QUrl> opened;
    std::unique_ptr<ClipboardAccountService> service;

    // A fresh world for one case of a table.
    void reset(const QString& name, std::shared_ptr<Keychain> used = nullptr)
    {
        // Drops the old service first, so it lets go of its files before the folder is removed and
        // a new keyring and settings file take their place.
        service.reset();
        folder = QDir(testing::TemporaryHome::path()).filePath(QStringLiteral("resilience/") + name);
        QDir(folder).removeRecursively();
        keychain = std::make_shared<InMemoryKeychain>();
        defaults = std::make_unique<UserDefaults>(folder + QStringLiteral("-defaults.json"));
        // Points the service at the fake server; cases that move the vendor address overwrite this
        // setting after the service has started.
        defaults->setString(QLatin1String(Settings::vendorOrigin.name), server.origin().toString());
        opened.clear();
        relaunch(std::move(used));
    }

    // A new service over the same files, as after a restart of the program.
    void relaunch(std::shared_ptr<Keychain> used = nullptr)
    {
        // The old service goes before the new one is built, so two services never work over the
        // same folder at once.
        service.reset();
        service = std::make_unique<ClipboardAccountService>(ClipboardAccountService::Dependencies{
            folder, used ? used : keychain, defaults.get(),
            [this](const QUrl& url, const std::function<void()>&) { opened.append(url); },
            deviceID});
        // Waits for start(false) to finish, so any saved session has been restored or refused
        // before the case looks at the account.
        awaitTask(service->account().start(false));
    }

    ReelCloudAccount& account() { return service->account(); }
    QString sessionFile() const { return QDir(folder).filePath(QStringLiteral("session.enc")); }

    // Reads the session key item straight from the in-memory store, past any racing wrapper, to
    // show what a later start will find.
    QByteArray keyringItem() const
    {
        QByteArray item;
        keychain->copyPassword(QLatin1String(ReelCloudEncryptedSession::keychainService),
                               QLatin1String(ReelCloudEncryptedSession::keychainAccount), &item);
        return item;
    }

    void signIn(SignInWay way, FakeVendorServer& vendor)
    {
        // Both sign-in paths are answered with the same reply, so either way yields the same
        // token.
        vendor.answer(resilientAuthPath, 200, FakeVendorServer::authReply(resilientToken, "u1", "Ada", "ada@example.com"));
        vendor.answer(resilientSignInPath, 200, FakeVendorServer::authReply(resilientToken, "u1", "Ada", "ada@example.com"));
        if (way == SignInWay::browser) {
            service->browserSignIn(std::nullopt);
            ASSERT_FALSE(opened.isEmpty());
            // The callback must carry the state the service put into the URL it opened; resending
            // it with resilientCode completes the browser sign-in as the vendor's redirect would.
            const QString state = QUrlQuery(opened.last()).queryItemValue(QStringLiteral("state"));
            awaitTask(service->receive(QStringLiteral("kelmar-clipboard://auth-callback?state=%1&code=%2").arg(state, resilientCode)));
        } else {
            awaitTask(account().signIn(QStringLiteral("ada@example.com"), QStringLiteral("correct horse")));
        }
    }
};

TEST_F(ResilientAccount, AKeyringItemOfTheWrongSizeIsReplacedAtTheNextSignIn)
{
    for (const SignInWay way : {SignInWay::browser, SignInWay::email}) {
        // Sizes on either side of 32 bytes, and an empty item; the case names combine the way's
        // number and the size, e.g. "0-31" for the browser way and 31 bytes.
        for (const int size : {0, 31, 33}) {
            SCOPED_TRACE(std::string(signInWayName(way)) + ", item of " + std::to_string(size) + " bytes");
            reset(QStringLiteral("%1-%2").arg(static_cast<int>(way)).arg(size));
            keychain->addPassword(QLatin1String(ReelCloudEncryptedSession::keychainService),
                                  QLatin1String(ReelCloudEncryptedSession::keychainAccount), QByteArray(size, '\x01'));
            signIn(way, server);
            ASSERT_TRUE(account().isSignedIn()) << qPrintable(account().message());
            EXPECT_EQ(account().message(), signedInText);
            // The wrong-sized item has been replaced by a 32-byte one, and the relaunch below
            // proves the session sealed under it opens again.
            EXPECT_EQ(keyringItem().size(), 32);

            relaunch();
            EXPECT_TRUE(account().isSignedIn()) << qPrintable(account().message());
            EXPECT_EQ(account().token(), resilientToken);
        }
    }
}

TEST_F(ResilientAccount, WithoutAMachineIdentityTheSignInLastsThisRunAndSaysSo)
{
    // Set before reset so the service built there sees no machine identity for either way.
    deviceID = []() -> Expected<QString, ReelCloudError> {
        return unexpected(ReelCloudError::of(ReelCloudError::Kind::noDeviceIdentity));
    };
    for (const SignInWay way : {SignInWay::browser, SignInWay::email}) {
        SCOPED_TRACE(signInWayName(way));
        reset(QStringLiteral("no-machine-id-%1").arg(static_cast<int>(way)));
        signIn(way, server);
        ASSERT_TRUE(account().isSignedIn()) << qPrintable(account().message());
        EXPECT_EQ(account().message(), QStringLiteral("Signed in for this session only: this computer has no machine "
                                                      "identity (/etc/machine-id), so you will sign in again next time."));
        // Without a machine identity nothing is written to disk, so the relaunch below finds no
        // session and shows no message.
        EXPECT_FALSE(QFile::exists(sessionFile()));

        relaunch();
        EXPECT_FALSE(account().isSignedIn());
        EXPECT_TRUE(account().message().isEmpty()) << qPrintable(account().message());
    }
}

// Another process made the keyring item first while a key file of the earlier layout
// still lies beside the session: the new session is sealed under the keyring's item
// (the key file goes with this save), so it opens at the next start.
TEST_F(ResilientAccount, ARaceForTheKeyringItemLeavesASessionThatOpens)
{
    for (const SignInWay way : {SignInWay::browser, SignInWay::email}) {
        SCOPED_TRACE(signInWayName(way));
        reset(QStringLiteral("race-%1").arg(static_cast<int>(way)));
        // Starts the service over the racing wrapper; the legacy key file is written only after
        // start, so it was not there to be read at startup.
        relaunch(std::make_shared<RacingKeychain>(keychain));
        QDir().mkpath(folder);
        QFile legacy(QDir(folder).filePath(QStringLiteral("cloud-session.key")));
        ASSERT_TRUE(legacy.open(QIODevice::WriteOnly));
        legacy.write(QByteArray(32, '\x42'));
        legacy.close();

        signIn(way, server);
        ASSERT_TRUE(account().isSignedIn()) << qPrintable(account().message());
        EXPECT_FALSE(legacy.exists());
        // The item the losing add reported as a duplicate is kept rather than overwritten, and the
        // session is sealed under it, which the relaunch below confirms.
        EXPECT_EQ(keyringItem(), QByteArray(32, '\x5a')) << "the other process's item is kept";

        relaunch();
        EXPECT_TRUE(account().isSignedIn()) << qPrintable(account().message());
        EXPECT_EQ(account().token(), resilientToken);
    }
}

TEST_F(ResilientAccount, RequestsGoToTheVendorAddressSetNow)
{
    FakeVendorServer moved;
    for (const SignInWay way : {SignInWay::browser, SignInWay::email}) {
        SCOPED_TRACE(signInWayName(way));
        reset(QStringLiteral("moved-%1").arg(static_cast<int>(way)));
        // Counts the requests the first server had already received, so any new one after the
        // address changes shows up as a difference.
        const auto before = server.requests().size();
        defaults->setString(QLatin1String(Settings::vendorOrigin.name), moved.origin().toString());
        signIn(way, moved);
        ASSERT_TRUE(account().isSignedIn()) << qPrintable(account().message());
        if (way == SignInWay::browser) {
            // The browser is sent to the moved server's port as well, not only the account
            // requests.
            EXPECT_EQ(opened.last().port(), moved.origin().port());
        }
        EXPECT_EQ(server.requests().size(), before) << "nothing went to the address the service started with";
        // Exactly one sign-in request reached the moved server: the auth path for the browser way,
        // the e-mail sign-in path for the other.
        EXPECT_EQ(moved.requestsTo(way == SignInWay::browser ? resilientAuthPath : resilientSignInPath).size(), 1);
    }
}

TEST_F(ResilientAccount, ARestoreThatFailsSaysSoAndNamesAMissingKeyringOrACancelledPrompt)
{
    reset(QStringLiteral("restore-texts"));
    signIn(SignInWay::email, server);
    ASSERT_TRUE(account().isSignedIn());

    // With a good session saved, each later start fails only because of the keyring status set
    // here.
    keychain->failWith(KeychainStatus::notAvailable);
    relaunch();
    EXPECT_FALSE(account().isSignedIn());
    EXPECT_EQ(account().message(),
              QStringLiteral("Could not restore your Kelmar account sign-in: no keyring (such as GNOME Keyring or "
                             "KWallet) is available. The clipboard history on this computer is unchanged."));
    // A cancelled prompt is no missing keyring.
    keychain->failWith(KeychainStatus::userCanceled);
    relaunch();
    EXPECT_FALSE(account().isSignedIn());
    EXPECT_EQ(account().message(),
              QStringLiteral("Could not restore your Kelmar account sign-in: the keyring's prompt was cancelled. The "
                             "clipboard history on this computer is unchanged."));

    // The keyring works again, but the session file cut to 27 bytes cannot be opened, which gives
    // the general restore message instead of a keyring one.
    keychain->failWith(KeychainStatus::success);
    QFile::resize(sessionFile(), 27);
    relaunch();
    EXPECT_EQ(account().message(), QStringLiteral("Could not restore cloud sync. Your local download history is unchanged."));
}

// QUrl lower-cases a scheme and a host: a callback is judged by its text as opened,
// wherever it enters.
TEST_F(ResilientAccount, CallbacksAreComparedAsWritten)
{
    reset(QStringLiteral("raw-callbacks"));
    server.answer(resilientAuthPath, 200, FakeVendorServer::authReply(resilientToken, "u1", "Ada", "ada@example.com"));
    service->browserSignIn(std::nullopt);
    ASSERT_EQ(opened.size(), 1);
    const QString state = QUrlQuery(opened.last()).queryItemValue(QStringLiteral("state"));
    const QString query = QStringLiteral("?state=%1&code=%2").arg(state, resilientCode);
    // Three spellings differ from the expected callback only in letter case and one adds a
    // trailing dot; QUrl would lower-case the first three, so only a comparison of the raw text
    // can reject them.
    for (const char* start : {"KELMAR-CLIPBOARD://auth-callback", "kelmar-clipboard://AUTH-CALLBACK",
                              "Kelmar-Clipboard://Auth-Callback", "kelmar-clipboard://auth-callback."}) {
        SCOPED_TRACE(start);
        const QString callback = QString::fromLatin1(start) + query;
        EXPECT_FALSE(ClipboardAccountService::isCallback(callback));
        awaitTask(service->receive(callback));
        // The service's own receive does not end the browser sign-in on these texts, and the
        // account's receive rejects them with the invalid-link message while keeping the attempt
        // open.
        EXPECT_TRUE(service->isBrowserAuthActive()) << "the service let it through";
        awaitTask(account().receive(callback));
        EXPECT_EQ(account().message(),
                  QStringLiteral("This account login link is invalid or expired. Start sign-in from the app."));
        EXPECT_TRUE(account().hasPendingAttempt());
    }
    // None of the rejected callbacks led to a request to the vendor.
    EXPECT_TRUE(server.requests().isEmpty());
    // The exact lower-case text then completes the same pending attempt, so the rejections above
    // did not spend it.
    awaitTask(service->receive(QStringLiteral("kelmar-clipboard://auth-callback") + query));
    EXPECT_TRUE(account().isSignedIn()) << qPrintable(account().message());
}

// Plain http is accepted on a loopback vendor address for the account requests, never
// for the browser hand-off.
TEST_F(ResilientAccount, BrowserSignInAndRegistrationNeedHttpsEvenOnLoopback)
{
    reset(QStringLiteral("loopback-http"));
    // An http origin on the loopback address at the fake server's port; account requests may use
    // it, the browser hand-off may not.
    defaults->setString(QLatin1String(Settings::vendorOrigin.name),
                        QStringLiteral("http://127.0.0.1:%1").arg(server.origin().port()));
    service->browserSignIn(ReelCloudProvider::google);
    EXPECT_EQ(service->browserMessage(), QStringLiteral("Could not prepare secure Clipboard History sign-in. Please try again."));
    service->createAccount();
    EXPECT_EQ(service->browserMessage(), QStringLiteral("Could not prepare secure account registration. Please try again."));
    // Both refusals happen before any browser is opened and leave no browser sign-in active.
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(service->isBrowserAuthActive());
}

} // namespace
} // namespace kelmar
