#pragma once

#include "account/reel_cloud_token_vault.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace kelmar {

class Keychain;

// Keeps the session token sealed with AES-256-GCM in "session.enc" (12-byte nonce,
// ciphertext, 16-byte tag; 0600 in a 0700 folder). The sealing key is derived anew for
// every use by HKDF-SHA256 from 32 random bytes of key material, salted with this
// machine's identity, so a copied session file opens nowhere else.
//
// The key material lives in the desktop's keyring (Secret Service), not beside the
// sealed file where it would protect nothing. A key file "cloud-session.key" of 32 raw
// bytes left beside the session by an earlier layout is still used to open that
// session, but never created; the next save seals under the keyring's material and
// deletes the key file, which also clears a damaged one; a keyring item of the wrong
// size is replaced by the next save the same way. Without a reachable keyring, or
// without a machine identity, nothing is stored (the user signs in again next time).
class ReelCloudEncryptedSession final : public ReelCloudTokenVault {
public:
    using DeviceIdentitySource = std::function<Expected<QString, ReelCloudError>()>;

    // Fixed forever: changing any of them makes every stored session unreadable.
    static constexpr char hkdfInfo[] = "kelmar.account.session1";   // 23 bytes of context label
    static constexpr char associatedData[] = "KS";                   // 2-byte associated-data tag
    static_assert(sizeof hkdfInfo - 1 == 23 && sizeof associatedData - 1 == 2);
    static constexpr const char* keychainService = "com.kelmar.clipboard.account-session";
    static constexpr const char* keychainAccount = "session-key";

    // The session file; the legacy key file is "cloud-session.key" in the same folder.
    ReelCloudEncryptedSession(QString file, std::shared_ptr<Keychain> keychain,
                              DeviceIdentitySource deviceID = platformID);

    Expected<std::optional<QString>, ReelCloudError> read() override;
    Expected<void, ReelCloudError> save(const QString& token) override;
    Expected<void, ReelCloudError> remove() override;

    QString file() const { return file_; }
    QString keyFile() const { return keyFile_; }

    // This machine's identity from /etc/machine-id; Kind::noDeviceIdentity without one.
    static Expected<QString, ReelCloudError> platformID();

    // The sealing key from key material and a device identity.
    static QByteArray deriveKey(const QByteArray& material, const QString& deviceID);

private:
    Expected<QByteArray, ReelCloudError> keyMaterial(bool create);
    Expected<QByteArray, ReelCloudError> keyringMaterial(bool create);

    QString file_;
    QString keyFile_;
    std::shared_ptr<Keychain> keychain_;
    DeviceIdentitySource deviceID_;
};

} // namespace kelmar
