#include "platform/keychain.h"

#include "support/secret_service_session.h"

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

} // namespace
} // namespace kelmar
