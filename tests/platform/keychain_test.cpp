#include "platform/keychain.h"

#include "support/fake_secret_service.h"
#include "support/private_session_bus.h"
#include "support/secret_service_session.h"

#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

// The same contract for both implementations.
void checkGenericPasswordContract(Keychain& keychain)
{
    const QString service = QStringLiteral("com.kelmar.clipboard.test");
    const QString account = QStringLiteral("account-1");
    QByteArray data;
    EXPECT_EQ(keychain.copyPassword(service, account, &data), KeychainStatus::itemNotFound);
    EXPECT_EQ(keychain.updatePassword(service, account, "x"), KeychainStatus::itemNotFound);

    const QByteArray secret("\x00\x01\x02secret", 9);
    ASSERT_EQ(keychain.addPassword(service, account, secret), KeychainStatus::success);
    ASSERT_EQ(keychain.copyPassword(service, account, &data), KeychainStatus::success);
    EXPECT_EQ(data, secret);

    // A second add never replaces the first item.
    EXPECT_EQ(keychain.addPassword(service, account, "other"), KeychainStatus::duplicateItem);
    ASSERT_EQ(keychain.copyPassword(service, account, &data), KeychainStatus::success);
    EXPECT_EQ(data, secret);

    EXPECT_EQ(keychain.copyPassword(service, "account-2", &data), KeychainStatus::itemNotFound);
    EXPECT_EQ(keychain.updatePassword(service, account, "changed"), KeychainStatus::success);
    ASSERT_EQ(keychain.copyPassword(service, account, &data), KeychainStatus::success);
    EXPECT_EQ(data, "changed");

    EXPECT_EQ(keychain.deletePassword(service, account), KeychainStatus::success);
    EXPECT_EQ(keychain.deletePassword(service, account), KeychainStatus::itemNotFound);
}

TEST(Keychain, InMemoryKeepsTheGenericPasswordContract)
{
    InMemoryKeychain keychain;
    checkGenericPasswordContract(keychain);
}

TEST(Keychain, SecretServiceKeepsTheGenericPasswordContract)
{
    testing::SecretServiceSession session;
    if (!session.isRunning())
        GTEST_SKIP() << session.failure().toStdString();
    SecretServiceKeychain keychain;
    checkGenericPasswordContract(keychain);
}

TEST(Keychain, NoReachableSecretServiceIsReportedNotPretended)
{
    const QByteArray previous = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kelmar-bus");
    SecretServiceKeychain keychain;
    QByteArray data;
    const int32_t status = keychain.copyPassword("s", "a", &data);
    EXPECT_NE(status, KeychainStatus::success);
    EXPECT_NE(status, KeychainStatus::itemNotFound);
    EXPECT_NE(keychain.addPassword("s", "a", "key"), KeychainStatus::success);
    qputenv("DBUS_SESSION_BUS_ADDRESS", previous);
}

// The user cancels the keyring's prompt: told as a cancelled prompt, never as a keyring
// that is not running. Storing the first item where no keyring is made yet asks for the
// new keyring's password: cancelled, libsecret goes on storing into the keyring that was
// not made, and the service says it has none. A lookup whose unlock is cancelled finds
// nothing (the history then asks whether the item is there but locked).
// (A suite of its own, so a program of its own: libsecret keeps its connection to the
// service of the first session bus the process used.)
TEST(KeychainPrompt, ACancelledPromptIsToldAsCancelled)
{
    testing::PrivateSessionBus bus;
    if (!bus.isRunning())
        GTEST_SKIP() << bus.failure().toStdString();
    testing::FakeSecretService service(testing::FakeSecretService::Prompt::cancelled);
    ASSERT_TRUE(service.isRegistered()) << service.failure().toStdString();
    struct Row {
        const char* name;
        testing::FakeSecretService::Keyring keyring;
        bool store;
        int32_t status;
    };
    const Row rows[] = {
        {"new keyring to store in", testing::FakeSecretService::Keyring::none, true, KeychainStatus::userCanceled},
        {"unlock to look up", testing::FakeSecretService::Keyring::locked, false, KeychainStatus::itemNotFound},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        service.setKeyring(row.keyring);
        const int promptsBefore = service.promptsShown();
        SecretServiceKeychain keychain;
        // libsecret waits on the bus, whose fake answers on this thread.
        QFuture<int32_t> call = QtConcurrent::run([&keychain, store = row.store] {
            const QString item = QStringLiteral("com.kelmar.clipboard.history-encryption");
            const QString account = QStringLiteral("master-key-v1");
            QByteArray data;
            return store ? keychain.addPassword(item, account, QByteArray(32, 'k')) : keychain.copyPassword(item, account, &data);
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return call.isFinished(); }, 60000))
            << service.calls().join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(service.promptsShown(), promptsBefore + 1) << service.calls().join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(call.result(), row.status) << service.calls().join(QStringLiteral(", ")).toStdString();
    }
}

} // namespace
} // namespace kelmar
