// The stored Drive connection at start: the keyring is asked only while a sign-in token
// may be kept there, and what it answers is recorded for the next start.
#include "drive/clipboard_google_drive_sync.h"

#include "platform/keychain.h"
#include "platform/user_defaults.h"
#include "support/qstring_printer.h"
#include "support/recording_keychain.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using testing::RecordingKeychain;
using testing::waitUntil;

// These are the service, account and settings key the engine itself uses, so the tokens and flags
// the test writes land where the engine looks at start.
const QString tokenService = ClipboardDriveConnection::keychainService;
const QString tokenAccount = ClipboardDriveConnection::keychainAccount;
const QString storedKey = Settings::key(Settings::googleDriveTokenStored);

// A keyring whose collection is locked and whose unlocking the user refused: a lookup
// finds nothing, a search that lists locked items finds the token.
class RefusedLockedKeyring final : public Keychain {
public:
    // Every lookup reports the item missing, while every write, deletion and readiness probe is
    // refused. The engine is therefore never told plainly that no token exists, and the test
    // expects it to record nothing.
    int32_t copyPassword(const QString&, const QString&, QByteArray*) override { return KeychainStatus::itemNotFound; }
    int32_t addPassword(const QString&, const QString&, const QByteArray&) override
    {
        return KeychainStatus::interactionNotAllowed;
    }
    int32_t updatePassword(const QString&, const QString&, const QByteArray&) override
    {
        return KeychainStatus::interactionNotAllowed;
    }
    int32_t deletePassword(const QString&, const QString&) override { return KeychainStatus::interactionNotAllowed; }
    int32_t passwordReadiness(const QString&, const QString&) override { return KeychainStatus::interactionNotAllowed; }
};

// Each test gets a fresh temporary folder, so the defaults file and the archive cache start empty.
// The one RecordingKeychain is kept across every start within a test, so a token or a count left
// by one start is seen by the next.
class DriveStoredConnection : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // Initialised from folder, so it relies on folder being declared above it.
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    std::shared_ptr<RecordingKeychain> keychain = std::make_shared<RecordingKeychain>();

    struct Start {
        std::unique_ptr<ClipboardGoogleDriveSync> engine;
        int checkedSignals = 0;
    };

    // Starts an engine and waits for the end of its check of the stored connection.
    Start start(std::shared_ptr<Keychain> store = nullptr)
    {
        // The browser callback opens nothing and returns false. The keyring is the one passed in,
        // or the shared recording one when none is given.
        ClipboardGoogleDriveSync::Environment environment;
        environment.defaults = &defaults;
        environment.keychain = store ? store : keychain;
        environment.archiveCacheFolder = folder.filePath(QStringLiteral("archives"));
        environment.openBrowser = [](const QUrl&) { return false; };
        Start started;
        started.engine = std::make_unique<ClipboardGoogleDriveSync>(environment);
        // Callers connect after construction; the signal must still reach them.
        QObject::connect(&started.engine->connection(), &ClipboardDriveConnection::storedConnectionChecked,
                         [&started] { ++started.checkedSignals; });
        // The check is already running when the constructor returns, and the signal has not fired
        // yet, so the connection made just above still receives it.
        EXPECT_TRUE(started.engine->connection().isCheckingStoredConnection());
        EXPECT_TRUE(waitUntil([&] { return started.checkedSignals > 0; }, 5000));
        // Letting queued events run before checking for exactly one signal catches a second
        // emission that is still waiting in the queue.
        QCoreApplication::processEvents();
        EXPECT_EQ(started.checkedSignals, 1);
        EXPECT_FALSE(started.engine->connection().isCheckingStoredConnection());
        return started;
    }

    void keepToken(const QByteArray& token)
    {
        ASSERT_EQ(keychain->store().addPassword(tokenService, tokenAccount, token), KeychainStatus::success);
    }
};

// Each case runs two starts: the first checks the lookups, the connection, the status and the flag
// it leaves, and the second checks that the flag alone decides whether the keyring is asked again.
TEST_F(DriveStoredConnection, TheKeyringIsAskedOnlyWhileATokenMayBeKept)
{
    struct Case {
        const char* name;
        std::optional<bool> recorded; // nothing recorded: left by an earlier version
        bool tokenKept;
        int lookups;
        bool connected;
        bool recordedAfter;
    };
    // For example, "the token removed from the keyring by hand" starts with true recorded and no
    // token. The first start makes 1 lookup, finds nothing and records false, so the next start
    // makes 0 lookups.
    const Case cases[] = {
        {"first start ever", std::nullopt, false, 1, false, false},
        {"a token kept by an earlier version", std::nullopt, true, 1, true, true},
        {"a token kept by this version", true, true, 1, true, true},
        {"the token removed from the keyring by hand", true, false, 1, false, false},
        {"no account connected", false, false, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from its own state: the token is removed and kept again only when the
        // case says so, the flag is set or removed, and both counters are drained.
        keychain->store().deletePassword(tokenService, tokenAccount);
        if (c.tokenKept)
            keepToken("stored-refresh");
        if (c.recorded)
            defaults.setBool(storedKey, *c.recorded);
        else
            defaults.remove(storedKey);
        (void)keychain->takeLookupCount();
        (void)keychain->takeReaders();

        Start first = start();
        EXPECT_EQ(keychain->takeLookupCount(), c.lookups);
        // The keyring must be read off the GUI thread; takeReaders returns the threads that read
        // it since the last take.
        EXPECT_FALSE(keychain->takeReaders().contains(QThread::currentThread())) << "asked on the GUI thread";
        EXPECT_EQ(first.engine->connection().isConnected(), c.connected);
        EXPECT_EQ(first.engine->activity().status(),
                  c.connected ? QStringLiteral("Google Drive connected · ready to sync") : QStringLiteral("Not connected"));
        // Once a lookup gets an answer, the flag holds a definite true or false rather than
        // nothing.
        EXPECT_EQ(defaults.boolValue(storedKey), std::optional<bool>(c.recordedAfter));
        // The first engine is destroyed before the second start, so the second lookup count
        // belongs to the second engine alone.
        first.engine.reset();

        // The next start asks again only while a token may be kept.
        Start next = start();
        EXPECT_EQ(keychain->takeLookupCount(), c.recordedAfter ? 1 : 0);
        EXPECT_EQ(next.engine->connection().isConnected(), c.connected);
    }
}

TEST_F(DriveStoredConnection, AKeyringThatCannotAnswerLeavesTheQuestionOpen)
{
    struct Case {
        const char* name;
        std::function<std::shared_ptr<Keychain>()> keyring;
    };
    const Case cases[] = {
        {"no keyring service", [this]() -> std::shared_ptr<Keychain> {
             // The recording keychain's store is made to answer notAvailable, which stands for
             // having no keyring service at all.
             keychain->store().failWith(KeychainStatus::notAvailable);
             return keychain;
         }},
        {"a locked keyring whose unlocking was refused", [] { return std::make_shared<RefusedLockedKeyring>(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.remove(storedKey);
        Start started = start(c.keyring());
        EXPECT_FALSE(started.engine->connection().isConnected());
        EXPECT_EQ(started.engine->activity().status(), QStringLiteral("Not connected"));
        // Nothing recorded: the next start looks again.
        EXPECT_EQ(defaults.boolValue(storedKey), std::nullopt);
        // This clears the forced failure, so the next case and the final start get ordinary
        // answers.
        keychain->store().failWith(0);
    }

    // Once the keyring answers, the kept token is found.
    keepToken("stored-refresh");
    Start later = start();
    EXPECT_TRUE(later.engine->connection().isConnected());
    EXPECT_EQ(defaults.boolValue(storedKey), std::optional<bool>(true));
}

TEST_F(DriveStoredConnection, DisconnectingRecordsNoTokenOnlyOnceTheKeyringLetGoOfIt)
{
    keepToken("stored-refresh");
    Start started = start();
    ASSERT_TRUE(started.engine->connection().isConnected());
    ASSERT_EQ(defaults.boolValue(storedKey), std::optional<bool>(true));

    // The keyring refuses: the token stays recorded, and the user is told once it answers.
    keychain->failDeletionsWith(KeychainStatus::interactionNotAllowed);
    started.engine->connection().disconnect();
    EXPECT_FALSE(started.engine->connection().isConnected());
    EXPECT_EQ(started.engine->activity().status(), QStringLiteral("Not connected"));
    // The status carries the keyring's own status number for the refused deletion.
    const QString kept = QStringLiteral("Not connected, but the Google sign-in token could not be removed from the keyring "
                                        "(keyring status -25308). It is removed the next time you disconnect.");
    EXPECT_TRUE(waitUntil([&] { return started.engine->activity().status() == kept; }, 5000))
        << started.engine->activity().status().toStdString();
    // The token is still in the store and the flag still says true, so the next start looks it up
    // again.
    EXPECT_EQ(keychain->store().itemCount(), 1u);
    EXPECT_EQ(defaults.boolValue(storedKey), std::optional<bool>(true));
    started.engine.reset();

    // The next start finds it and shows the connection; disconnecting removes it.
    keychain->failDeletionsWith(KeychainStatus::success);
    (void)keychain->takeLookupCount();
    Start again = start();
    EXPECT_EQ(keychain->takeLookupCount(), 1);
    ASSERT_TRUE(again.engine->connection().isConnected());
    again.engine->connection().disconnect();
    // The flag turns false only once the deletion has succeeded, which is why the test waits for
    // it.
    EXPECT_TRUE(waitUntil([&] { return defaults.boolValue(storedKey) == std::optional<bool>(false); }, 5000));
    EXPECT_EQ(keychain->store().itemCount(), 0u);
    EXPECT_EQ(again.engine->activity().status(), QStringLiteral("Not connected"));
    EXPECT_EQ(keychain->guiThreadCalls(), 0) << "the keyring was called on the GUI thread";
    again.engine.reset();

    // With false recorded, this start makes no lookup at all.
    Start next = start();
    EXPECT_EQ(keychain->takeLookupCount(), 0);
    EXPECT_FALSE(next.engine->connection().isConnected());
}

} // namespace
} // namespace kelmar
