/*
 * Tests the encrypted session store and the identity file. A session token is sealed into
 * session.enc with a key derived from keychain material and a device id, and the file is also
 * opened independently with OpenSSL to pin its byte layout. The tests cover file modes, replacing
 * a session, rejected tokens, a key file of an earlier layout, a missing keychain or device
 * identity, strict JSON decoding, and moving an unreadable identity file aside.
 */
#include "account/reel_cloud_encrypted_session.h"
#include "account/reel_cloud_identity_file.h"

#include "platform/crypto.h"
#include "platform/keychain.h"
#include "support/qstring_printer.h"
#include "support/temporary_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "support/test_files.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <sys/stat.h>

namespace kelmar {
namespace {

// 64 Latin-1 characters, so its UTF-8 form is 64 bytes; the sealed file is then 12 + 64 + 16 = 92
// bytes.
const QString storedToken = QStringLiteral("0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789abcdef");

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // An open failure is not reported: readAll on a device that did not open returns empty bytes.
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Truncate lets a shorter write replace the whole file, as with the 27-byte prefix written
    // later.
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

// Opens a sealed session with OpenSSL alone, from the documented layout: HKDF-SHA256
// (key material, salt = device id, info = the context label) and AES-256-GCM over
// nonce | ciphertext | tag with the two-byte associated data.
std::optional<QByteArray> openIndependently(const QByteArray& material, const QByteArray& deviceID, const QByteArray& sealed)
{
    unsigned char key[32];
    size_t keyLength = sizeof key;
    EVP_PKEY_CTX* kdf = EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr);
    const char info[] = "kelmar.account.session1";
    EVP_PKEY_derive_init(kdf);
    EVP_PKEY_CTX_set_hkdf_md(kdf, EVP_sha256());
    EVP_PKEY_CTX_set1_hkdf_salt(kdf, reinterpret_cast<const unsigned char*>(deviceID.constData()), deviceID.size());
    EVP_PKEY_CTX_set1_hkdf_key(kdf, reinterpret_cast<const unsigned char*>(material.constData()), material.size());
    // 23 is the length of the label without its terminating NUL; counting the NUL would derive a
    // different key.
    EVP_PKEY_CTX_add1_hkdf_info(kdf, reinterpret_cast<const unsigned char*>(info), 23);
    const bool derived = EVP_PKEY_derive(kdf, key, &keyLength) > 0;
    EVP_PKEY_CTX_free(kdf);
    // Under 28 bytes there is no room for the 12-byte nonce and the 16-byte tag, and cipherLength
    // would be negative.
    if (!derived || sealed.size() < 28)
        return std::nullopt;

    const auto* bytes = reinterpret_cast<const unsigned char*>(sealed.constData());
    const int cipherLength = static_cast<int>(sealed.size()) - 28;
    QByteArray plain(cipherLength, '\0');
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int written = 0;
    // The chain stops at the first failing call. The associated data "KS" goes in before the
    // ciphertext, and the tag is set before Final, which returns 1 only when the tag matches.
    bool ok = EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, key, bytes) == 1
              && EVP_DecryptUpdate(context, nullptr, &written, reinterpret_cast<const unsigned char*>("KS"), 2) == 1
              && EVP_DecryptUpdate(context, reinterpret_cast<unsigned char*>(plain.data()), &written, bytes + 12,
                                   cipherLength) == 1
              && EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, 16,
                                     const_cast<unsigned char*>(bytes + 12 + cipherLength)) == 1
              && EVP_DecryptFinal_ex(context, reinterpret_cast<unsigned char*>(plain.data()) + written, &written) == 1;
    EVP_CIPHER_CTX_free(context);
    if (!ok)
        return std::nullopt;
    return plain;
}

// Each path lies under the temporary home. The in-memory keychain is shared with every store the
// fixture builds, so a test can inspect or damage its material.
class SessionStore : public ::testing::Test {
protected:
    QString folder = QDir(testing::TemporaryHome::path()).filePath(QStringLiteral("data/Kelmar Account"));
    QString sessionFile = QDir(folder).filePath(QStringLiteral("session.enc"));
    QString keyFile = QDir(folder).filePath(QStringLiteral("cloud-session.key"));
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    QString device = QStringLiteral("4c4c4544-0042-3510-8051-b4c04f4e4e32");

    // The device-id supplier always yields the given id; passing another id stands for another
    // machine.
    ReelCloudEncryptedSession store(const QString& deviceID)
    {
        return ReelCloudEncryptedSession(sessionFile, keychain, [deviceID]() -> Expected<QString, ReelCloudError> {
            return deviceID;
        });
    }
    QByteArray material()
    {
        QByteArray bytes;
        keychain->copyPassword(QLatin1String(ReelCloudEncryptedSession::keychainService),
                               QLatin1String(ReelCloudEncryptedSession::keychainAccount), &bytes);
        return bytes;
    }
};

// Reading when nothing is stored succeeds with an empty optional and creates neither the folder
// nor a keychain item.
TEST_F(SessionStore, NothingStoredReadsAsNothingAndCreatesNothing)
{
    auto vault = store(device);
    const auto read = vault.read();
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->has_value());
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(keychain->itemCount(), 0u);
}

// Saving leaves the folder at 0700 and the file at 0600, with the key material only in the
// keychain.
TEST_F(SessionStore, SealsPrivatelyAndOpensOnlyOnThisDevice)
{
    auto vault = store(device);
    ASSERT_TRUE(vault.save(storedToken));
    EXPECT_EQ(testing::fileModeOf(folder), 0700);
    EXPECT_EQ(testing::fileModeOf(sessionFile), 0600);
    const QByteArray sealed = readFile(sessionFile);
    // 92 = 12 nonce + 64 token bytes + 16 tag.
    EXPECT_EQ(sealed.size(), 92);
    EXPECT_FALSE(sealed.contains(storedToken.toLatin1()));
    EXPECT_FALSE(QFileInfo::exists(keyFile)) << "the key material lives in the keyring only";
    EXPECT_EQ(material().size(), 32);

    EXPECT_EQ(openIndependently(material(), device.toUtf8(), sealed), storedToken.toUtf8());
    // The device id is the HKDF salt, so another id derives another key and the tag check fails.
    EXPECT_FALSE(openIndependently(material(), "another-machine", sealed));
    QByteArray flipped = sealed;
    // Byte 40 lies in the ciphertext (bytes 12 to 75), so one flipped bit breaks authentication.
    flipped[40] = static_cast<char>(flipped[40] ^ 1);
    EXPECT_FALSE(openIndependently(material(), device.toUtf8(), flipped));

    EXPECT_EQ(vault.read().value(), storedToken);
    EXPECT_FALSE(store(QStringLiteral("another-machine")).read());
    writeFile(sessionFile, flipped);
    EXPECT_FALSE(vault.read());
    // 27 bytes is one short of the 28-byte minimum, so the read fails.
    writeFile(sessionFile, sealed.left(27));
    EXPECT_FALSE(vault.read());
}

// A second save reuses the keychain material but writes a different sealed file.
TEST_F(SessionStore, ASecondSaveKeepsTheMaterialAndReplacesTheSession)
{
    auto vault = store(device);
    ASSERT_TRUE(vault.save(storedToken));
    const QByteArray first = readFile(sessionFile);
    const QByteArray key = material();
    const QString second = QString(64, QLatin1Char('e'));
    ASSERT_TRUE(vault.save(second));
    EXPECT_EQ(material(), key);
    EXPECT_NE(readFile(sessionFile), first);
    EXPECT_EQ(vault.read().value(), second);

    ::chmod(QFile::encodeName(sessionFile).constData(), 0644);
    // A read puts a loosened 0644 file back to 0600.
    ASSERT_TRUE(vault.read());
    EXPECT_EQ(testing::fileModeOf(sessionFile), 0600);

    // Removing succeeds even when nothing is left to remove; a read afterwards is an empty
    // optional, not an error.
    ASSERT_TRUE(vault.remove());
    EXPECT_FALSE(vault.read().value());
    ASSERT_TRUE(vault.remove());
}

// Rejected tokens have 63 or 65 characters, or 64 characters ending in a space or in a digit
// outside ASCII, and each fails with the same description.
TEST_F(SessionStore, RefusesTokensThatBreakTheRule)
{
    auto vault = store(device);
    for (const QString& bad : {QString(63, QLatin1Char('a')), QString(65, QLatin1Char('a')),
                               QString(63, QLatin1Char('a')) + QLatin1Char(' '),
                               QString(63, QLatin1Char('a')) + QChar(0x0663)}) {
        const auto saved = vault.save(bad);
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().description(), QStringLiteral("Invalid session token."));
    }
    // A rejected token creates no folder.
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// Material from a key file beside the session is used for reading. A key file of the wrong size
// fails with "invalid", and the next save drops the file in favour of keychain material.
TEST_F(SessionStore, AKeyFileOfTheEarlierLayoutIsReadNeverCreatedAndReplacedWhenDamaged)
{
    // A session sealed under a key file beside it opens.
    QDir().mkpath(folder);
    // 32 bytes, the same size as the keychain material.
    const QByteArray legacy(32, '\x42');
    writeFile(keyFile, legacy);
    auto vault = store(device);
    const auto sealed = crypto::aesGcmSealAuthenticating(ReelCloudEncryptedSession::deriveKey(legacy, device),
                                                         storedToken.toUtf8(), "KS");
    writeFile(sessionFile, *sealed);
    EXPECT_EQ(vault.read().value(), storedToken);

    // A key file of the wrong size blocks reading, but the next save replaces it.
    writeFile(keyFile, QByteArray(31, '\x01'));
    const auto blocked = vault.read();
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().description(), QStringLiteral("The local session key is invalid. Sign in again."));
    ASSERT_TRUE(vault.save(storedToken));
    EXPECT_FALSE(QFileInfo::exists(keyFile));
    EXPECT_EQ(vault.read().value(), storedToken);
}

TEST_F(SessionStore, MissingMaterialAndMissingSecretStore)
{
    auto vault = store(device);
    ASSERT_TRUE(vault.save(storedToken));
    keychain->deletePassword(QLatin1String(ReelCloudEncryptedSession::keychainService),
                             QLatin1String(ReelCloudEncryptedSession::keychainAccount));
    const auto missing = vault.read();
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().description(), QStringLiteral("The local session key is missing. Sign in again."));

    keychain->failWith(KeychainStatus::notAvailable);
    const auto unstored = vault.save(storedToken);
    ASSERT_FALSE(unstored);
    EXPECT_EQ(unstored.error().kind, ReelCloudError::Kind::noSecretStore);
}

// With no device identity, both save and read fail, even with a 92-byte file in place.
TEST_F(SessionStore, AFailingDeviceIdentityFailsBoth)
{
    ReelCloudEncryptedSession vault(sessionFile, keychain, []() -> Expected<QString, ReelCloudError> {
        return unexpected(ReelCloudError::failure(QStringLiteral("Device identity is unavailable.")));
    });
    EXPECT_FALSE(vault.save(storedToken));
    QDir().mkpath(folder);
    writeFile(sessionFile, QByteArray(92, '\0'));
    EXPECT_FALSE(vault.read());
}

// Decoding rejects a missing partitions object or totalBytes, the key "id" in place of "i", a
// non-UUID id, a count above 64-bit range, a top-level array and non-JSON. It accepts a null "h",
// free text in "d" and the unknown key "x".
TEST(IdentityFile, DecodesStrictly)
{
    const std::pair<const char*, bool> cases[] = {
        {R"({"partitions":{}})", true},
        {R"({"user":{"id":"u","name":"N","email":"e"}})", false},
        {R"({"partitions":{"u":{"pending":[],"items":[],"totalCount":0,"totalBytes":0}}})", true},
        {R"({"partitions":{"u":{"pending":[],"items":[],"totalCount":0}}})", false},
        {R"({"partitions":{"u":{"pending":[],"items":[{"i":"6F9619FF-8B86-D011-B42D-00C04FC964FF","t":"T","u":"https://a.b/c","h":null,"f":"mp4","b":5,"d":"whenever","x":1}],"totalCount":1,"totalBytes":5}}})", true},
        {R"({"partitions":{"u":{"pending":[],"items":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","t":"T","u":"https://a.b/c","f":"mp4","b":5,"d":"x"}],"totalCount":1,"totalBytes":5}}})", false},
        {R"({"partitions":{"u":{"pending":[],"items":[{"i":"nope","t":"T","u":"https://a.b/c","f":"mp4","b":5,"d":"x"}],"totalCount":1,"totalBytes":5}}})", false},
        {R"({"partitions":{"u":{"pending":[],"items":[],"totalCount":18446744073709551615,"totalBytes":0}}})", false},
        {"[]", false},
        {"not json", false}};
    // The text is printed with a failure so the failing case can be told apart.
    for (const auto& [text, decodes] : cases)
        EXPECT_EQ(ReelCloudDiskState::decode(QByteArray(text)).hasValue(), decodes) << text;
}

// A state with free-text dates and no "h" value round-trips. A broken file is moved aside whole to
// a name with an "unreadable-" suffix, after which load returns the default state.
TEST(IdentityFile, RoundTripsOpaqueTextsAndKeepsAnUnreadableFileAside)
{
    const QString folder = QDir(testing::TemporaryHome::path()).filePath(QStringLiteral("ident"));
    const QString path = QDir(folder).filePath(QStringLiteral("identity-v1.json"));
    ReelCloudDiskState state;
    state.user = ReelCloudUser{QStringLiteral("u1"), QStringLiteral("Ada"), QStringLiteral("a@b.c")};
    ReelCloudPartition partition;
    partition.lastSync = QStringLiteral("not a date at all");
    partition.items.append(ReelCloudItem{QUuid::createUuid(), QStringLiteral("T"), QUrl(QStringLiteral("https://a.b/c")),
                                         std::nullopt, QStringLiteral("mp4"), 7, QStringLiteral("yesterday-ish")});
    state.partitions.insert(QStringLiteral("u1"), partition);
    ASSERT_TRUE(ReelCloudIdentityFile::write(path, state));
    EXPECT_EQ(testing::fileModeOf(path), 0600);
    EXPECT_EQ(testing::fileModeOf(folder), 0700);
    EXPECT_EQ(ReelCloudIdentityFile::load(path).value(), state);
    // A missing "h" value is left out of the file, not written as null.
    EXPECT_FALSE(readFile(path).contains("\"h\""));

    writeFile(path, "{broken");
    EXPECT_FALSE(ReelCloudIdentityFile::load(path));
    // A failed load removes the file at the original path, so the next load starts empty.
    EXPECT_FALSE(QFileInfo::exists(path));
    const QStringList aside = QDir(folder).entryList({QStringLiteral("identity-v1.json.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(QDir(folder).filePath(aside.at(0))), "{broken");
    EXPECT_EQ(ReelCloudIdentityFile::load(path).value(), ReelCloudDiskState{});
}

} // namespace
} // namespace kelmar
