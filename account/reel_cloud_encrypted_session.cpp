/*
 * Seals, reads and deletes the stored session token. save() checks the token, gets key material,
 * derives the key from that material and the device identity, writes the sealed bytes through
 * writeFileAtomically into a folder made by createPrivateFolder, and then deletes any key file
 * beside it. read() goes the other way, and takes its material from that key file when the file
 * exists, otherwise from the keyring. Key material is only created on save, through
 * keyringMaterial(); read() never creates any, so a missing item means signing in again.
 */
#include "account/reel_cloud_encrypted_session.h"

#include "platform/log_categories.h"
#include "platform/crypto.h"
#include "platform/device_identity.h"
#include "platform/durable_file.h"
#include "platform/keychain.h"
#include "platform/message_format.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmar {
namespace {

// Size in bytes of the key material, both in the key file and in the keyring item; any other size
// is treated as unusable.
constexpr int keyMaterialLength = 32;

Unexpected<ReelCloudError> failure(const QString& message)
{
    return unexpected(ReelCloudError::failure(message));
}

Unexpected<ReelCloudError> fileFailure(const FileError& error)
{
    return failure(error.description());
}

// What a keyring call that did not give the key means for the session: a prompt the user
// cancelled is not a missing keyring, and is told as what it was.
ReelCloudError keyringFailure(int32_t status)
{
    return ReelCloudError::of(status == KeychainStatus::userCanceled ? ReelCloudError::Kind::keyringPromptCancelled
                                                                     : ReelCloudError::Kind::noSecretStore);
}

bool exists(const QString& path)
{
    struct stat info {};
    // lstat does not follow a symbolic link, so a link counts as present even when its target is
    // gone. A failing lstat, for whatever reason, counts as absent.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace

bool isSessionToken(const QString& token)
{
    if (token.size() != 64)
        return false;
    for (const QChar c : token) {
        const char16_t u = c.unicode();
        // Accepts 64 hexadecimal digits in either case, unlike the callback code, which must be
        // lower-case. save() and read() both pass tokens through this, so only such a token is
        // sealed or returned.
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

// The key file sits in the session file's folder: for "/d/session.enc" it is
// "/d/cloud-session.key".
ReelCloudEncryptedSession::ReelCloudEncryptedSession(QString file, std::shared_ptr<Keychain> keychain,
                                                     DeviceIdentitySource deviceID)
    : file_(std::move(file)),
      keyFile_(QFileInfo(file_).dir().filePath(QStringLiteral("cloud-session.key"))),
      keychain_(std::move(keychain)),
      deviceID_(std::move(deviceID))
{
}

Expected<QString, ReelCloudError> ReelCloudEncryptedSession::platformID()
{
    if (const auto id = DeviceIdentity::machineId())
        return *id;
    return unexpected(ReelCloudError::of(ReelCloudError::Kind::noDeviceIdentity));
}

QByteArray ReelCloudEncryptedSession::deriveKey(const QByteArray& material, const QString& deviceID)
{
    // The terminating NUL of hkdfInfo is left out, so exactly 23 bytes go in as HKDF info. The
    // device identity's UTF-8 is the salt, and the output has the AES-GCM key length.
    return crypto::hkdfSha256(material, deviceID.toUtf8(), QByteArray(hkdfInfo, sizeof hkdfInfo - 1),
                              crypto::aesGcmKeyLength);
}

Expected<QByteArray, ReelCloudError> ReelCloudEncryptedSession::keyMaterial(bool create)
{
    // Opening an existing session: a key file of the earlier layout comes first.
    if (!create && exists(keyFile_)) {
        auto bytes = readWholeFile(keyFile_);
        if (!bytes)
            return fileFailure(bytes.error());
        // A key file that exists but is not 32 bytes refuses the read; it does not fall back to
        // the keyring.
        if (bytes->size() != keyMaterialLength)
            return failure(KELMAR_MESSAGE("The local session key is invalid. Sign in again."));
        return *bytes;
    }
    return keyringMaterial(create);
}

Expected<QByteArray, ReelCloudError> ReelCloudEncryptedSession::keyringMaterial(bool create)
{
    const QString service = QLatin1String(keychainService);
    const QString account = QLatin1String(keychainAccount);
    // Two rounds at most: when another process adds the item between our look-up and our
    // add, the second round takes theirs. Only the keyring is read then: a key file of
    // the earlier layout is deleted by the save this material is for.
    for (int round = 0; round < 2; ++round) {
        QByteArray material;
        const int32_t status = keychain_->copyPassword(service, account, &material);
        if (status == KeychainStatus::success) {
            if (material.size() == keyMaterialLength)
                return material;
            // When only reading, a wrong-sized item refuses the read and is left untouched.
            if (!create)
                return failure(KELMAR_MESSAGE("The local session key is invalid. Sign in again."));
            // An item of the wrong size opens nothing and would refuse every later save:
            // this save replaces it (the session it might have sealed is unreadable anyway).
            qCWarning(lcAccount) << "The keyring's session key item has the wrong size; it is replaced.";
            material = crypto::randomBytes(keyMaterialLength);
            // The wrong-sized item is overwritten in place, and a failing update is returned as a
            // keyring failure.
            if (const int32_t updated = keychain_->updatePassword(service, account, material);
                updated != KeychainStatus::success)
                return unexpected(keyringFailure(updated));
            return material;
        }
        // When reading and no item exists, no session can be opened; only a save goes on to create
        // the item.
        if (status == KeychainStatus::itemNotFound && !create)
            return failure(KELMAR_MESSAGE("The local session key is missing. Sign in again."));
        if (status != KeychainStatus::itemNotFound)
            return unexpected(keyringFailure(status));

        // New material is added, and on success it is returned without being read back.
        material = crypto::randomBytes(keyMaterialLength);
        const int32_t added = keychain_->addPassword(service, account, material);
        if (added == KeychainStatus::success)
            return material;
        // Any add failure other than duplicateItem ends the loop at once.
        if (added != KeychainStatus::duplicateItem)
            return unexpected(keyringFailure(added));
    }
    // Reached only when both rounds ended with duplicateItem, that is, the add reported the item
    // present while the look-up just before did not find it.
    return unexpected(ReelCloudError::of(ReelCloudError::Kind::noSecretStore));
}

Expected<std::optional<QString>, ReelCloudError> ReelCloudEncryptedSession::read()
{
    // A missing file is not an error: the result holds no token, and the keyring is not touched.
    if (!exists(file_))
        return std::optional<QString>();
    // The file is reset to owner read and write before it is read. If that fails, the read fails
    // and the file is not read.
    if (::chmod(QFile::encodeName(file_).constData(), 0600) != 0)
        return fileFailure(FileError{FileError::Step::permissions, errno, file_});
    auto sealed = readWholeFile(file_);
    if (!sealed)
        return fileFailure(sealed.error());
    // A 12-byte nonce plus a 16-byte tag make 28 bytes, the least a sealed file holds; shorter
    // contents are refused before the keyring is asked.
    if (sealed->size() < crypto::aesGcmNonceLength + crypto::aesGcmTagLength)
        return failure(KELMAR_MESSAGE("The saved session is invalid. Sign in again."));
    auto material = keyMaterial(false);
    if (!material)
        return unexpected(material.error());
    auto device = deviceID_();
    if (!device)
        return unexpected(device.error());
    // A failed open, whether from other key material, another machine's identity or changed bytes,
    // gives the same message.
    const auto plaintext = crypto::aesGcmOpenAuthenticating(deriveKey(*material, *device), *sealed,
                                                            QByteArrayView(associatedData, sizeof associatedData - 1));
    if (!plaintext)
        return failure(KELMAR_MESSAGE("The saved session is invalid. Sign in again."));
    const QString token = QString::fromUtf8(*plaintext);
    // fromUtf8 replaces invalid sequences, so re-encoding differs from the plaintext whenever it
    // was not valid UTF-8. Such bytes are refused, as is any valid text that is not a token.
    if (token.toUtf8() != *plaintext || !isSessionToken(token))
        return failure(KELMAR_MESSAGE("The saved session is invalid. Sign in again."));
    return std::optional<QString>(token);
}

Expected<void, ReelCloudError> ReelCloudEncryptedSession::save(const QString& token)
{
    // The token is checked before the keyring is touched, so an invalid token creates no key
    // material.
    if (!isSessionToken(token))
        return failure(KELMAR_MESSAGE("Invalid session token."));
    auto material = keyMaterial(true);
    if (!material)
        return unexpected(material.error());
    auto device = deviceID_();
    if (!device)
        return unexpected(device.error());
    const auto sealed = crypto::aesGcmSealAuthenticating(deriveKey(*material, *device), token.toUtf8(),
                                                         QByteArrayView(associatedData, sizeof associatedData - 1));
    if (!sealed)
        return failure(KELMAR_MESSAGE("Invalid session token."));
    // The folder is made only after sealing has succeeded.
    if (auto folder = createPrivateFolder(QFileInfo(file_).path()); !folder)
        return fileFailure(folder.error());
    if (auto written = writeFileAtomically(file_, *sealed, QStringLiteral(".")); !written)
        return fileFailure(written.error());
    // The new session is sealed under the keyring's material: a key file of the earlier
    // layout opens nothing any more.
    if (exists(keyFile_))
        ::unlink(QFile::encodeName(keyFile_).constData());
    return {};
}

Expected<void, ReelCloudError> ReelCloudEncryptedSession::remove()
{
    // Having nothing to delete counts as success.
    if (!exists(file_))
        return {};
    // ENOENT is accepted in case the file disappears between the check and the unlink. Only the
    // session file goes; any key file and the keyring item stay.
    if (::unlink(QFile::encodeName(file_).constData()) != 0 && errno != ENOENT)
        return fileFailure(FileError{FileError::Step::write, errno, file_});
    return {};
}

} // namespace kelmar
