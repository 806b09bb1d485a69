#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace kelmar {

// Status numbers of keychain calls; callers and stored diagnostics compare against these.
// They are the numbers the other platform's keychain uses for the same outcomes: the
// history, the account and the update state were designed around them, and stored
// diagnostics and the tests compare against them. The Secret Service layer
// (secret_service_keychain.cpp) maps its errors onto them.
namespace KeychainStatus {
inline constexpr int32_t success = 0;
inline constexpr int32_t userCanceled = -128;            // the user cancelled the keyring's prompt
inline constexpr int32_t parameterError = -50;
inline constexpr int32_t internalComponent = -2070;
inline constexpr int32_t notAvailable = -25291;          // no secret store reachable
inline constexpr int32_t duplicateItem = -25299;
inline constexpr int32_t itemNotFound = -25300;
inline constexpr int32_t interactionNotAllowed = -25308; // store locked and may not prompt
inline constexpr int32_t decode = -26275;
} // namespace KeychainStatus

// Generic-password items identified by (service, account).
class Keychain {
public:
    virtual ~Keychain() = default;

    // Reads an item's secret into data; itemNotFound when there is none.
    virtual int32_t copyPassword(const QString& service, const QString& account, QByteArray* data) = 0;
    // Adds an item; duplicateItem when one already exists (it is never replaced).
    virtual int32_t addPassword(const QString& service, const QString& account, const QByteArray& data) = 0;
    // Replaces an existing item's secret; itemNotFound when there is none.
    virtual int32_t updatePassword(const QString& service, const QString& account, const QByteArray& data) = 0;
    // Deletes an item; itemNotFound when there is none.
    virtual int32_t deletePassword(const QString& service, const QString& account) = 0;
    // Whether an item's secret can be read now, found out without asking the user to
    // unlock anything: success, itemNotFound, interactionNotAllowed (the store is locked)
    // or notAvailable (no store is running). A store that cannot be locked answers success.
    virtual int32_t passwordReadiness(const QString& /*service*/, const QString& /*account*/)
    {
        return KeychainStatus::success;
    }

    // The keychain the process uses: the Secret Service unless replaced (tests).
    static std::shared_ptr<Keychain> shared();
    static void setShared(std::shared_ptr<Keychain> keychain);
};

// Items kept in memory, for tests and for processes that must not touch the user's store.
class InMemoryKeychain final : public Keychain {
public:
    int32_t copyPassword(const QString& service, const QString& account, QByteArray* data) override;
    int32_t addPassword(const QString& service, const QString& account, const QByteArray& data) override;
    int32_t updatePassword(const QString& service, const QString& account, const QByteArray& data) override;
    int32_t deletePassword(const QString& service, const QString& account) override;

    // Answers with the forced status, if any; success otherwise.
    int32_t passwordReadiness(const QString& service, const QString& account) override;

    // Makes every later call answer with this status (0 restores normal behaviour).
    void failWith(int32_t status) { forcedStatus_ = status; }
    std::size_t itemCount() const;

private:
    mutable std::mutex mutex_;
    std::map<std::pair<QString, QString>, QByteArray> items_;
    int32_t forcedStatus_ = 0;
};

// The desktop's Secret Service (GNOME Keyring, KWallet) through libsecret, synchronously.
class SecretServiceKeychain final : public Keychain {
public:
    int32_t copyPassword(const QString& service, const QString& account, QByteArray* data) override;
    // Adds under a per-user file lock after looking again, so two processes that
    // race never overwrite each other's item (the Secret Service itself would replace it).
    int32_t addPassword(const QString& service, const QString& account, const QByteArray& data) override;
    int32_t updatePassword(const QString& service, const QString& account, const QByteArray& data) override;
    int32_t deletePassword(const QString& service, const QString& account) override;
    int32_t passwordReadiness(const QString& service, const QString& account) override;

    // The keychain status for a failure libsecret reports in this GError domain (a GQuark)
    // with this code; `storing`: the failure ended a store, which may have asked for a new
    // keyring's password first.
    static int32_t statusForError(uint32_t domain, int code, bool storing = false);

private:
    // Creates or replaces the item (the Secret Service's own store semantics).
    static int32_t storeSecret(const QString& service, const QString& account, const QByteArray& data);
};

} // namespace kelmar
