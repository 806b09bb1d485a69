/*
 * Keeps the process-wide keychain behind one mutex, lazily making a SecretServiceKeychain on first
 * use unless setShared stored another one first. It also implements the in-memory keychain over a
 * map keyed by the (service, account) pair. Every InMemoryKeychain call takes its own mutex and
 * answers with the forced status, when one is set, before touching the map. Otherwise it reports
 * success, itemNotFound or duplicateItem as the map lookup finds.
 */
#include "platform/keychain.h"

namespace kelmar {
namespace {

std::mutex sharedMutex;
// A function-local static, so the slot is built on the first call; sharedMutex guards every read
// and write of it.
std::shared_ptr<Keychain>& sharedSlot()
{
    static std::shared_ptr<Keychain> keychain;
    return keychain;
}

} // namespace

std::shared_ptr<Keychain> Keychain::shared()
{
    std::lock_guard lock(sharedMutex);
    // Setting null through setShared makes the next shared() build a fresh Secret Service
    // keychain.
    if (!sharedSlot())
        sharedSlot() = std::make_shared<SecretServiceKeychain>();
    return sharedSlot();
}

void Keychain::setShared(std::shared_ptr<Keychain> keychain)
{
    std::lock_guard lock(sharedMutex);
    sharedSlot() = std::move(keychain);
}

int32_t InMemoryKeychain::copyPassword(const QString& service, const QString& account, QByteArray* data)
{
    std::lock_guard lock(mutex_);
    if (forcedStatus_ != 0)
        return forcedStatus_;
    const auto found = items_.find({service, account});
    if (found == items_.end())
        return KeychainStatus::itemNotFound;
    // A null data pointer only checks that the item exists.
    if (data)
        *data = found->second;
    return KeychainStatus::success;
}

int32_t InMemoryKeychain::passwordReadiness(const QString&, const QString&)
{
    std::lock_guard lock(mutex_);
    return forcedStatus_ != 0 ? forcedStatus_ : KeychainStatus::success;
}

int32_t InMemoryKeychain::addPassword(const QString& service, const QString& account, const QByteArray& data)
{
    std::lock_guard lock(mutex_);
    if (forcedStatus_ != 0)
        return forcedStatus_;
    // emplace leaves an existing entry untouched, so a second add for the same pair keeps the
    // first secret and answers duplicateItem.
    const bool inserted = items_.emplace(std::make_pair(service, account), data).second;
    return inserted ? KeychainStatus::success : KeychainStatus::duplicateItem;
}

int32_t InMemoryKeychain::updatePassword(const QString& service, const QString& account, const QByteArray& data)
{
    std::lock_guard lock(mutex_);
    if (forcedStatus_ != 0)
        return forcedStatus_;
    const auto found = items_.find({service, account});
    if (found == items_.end())
        return KeychainStatus::itemNotFound;
    found->second = data;
    return KeychainStatus::success;
}

int32_t InMemoryKeychain::deletePassword(const QString& service, const QString& account)
{
    std::lock_guard lock(mutex_);
    if (forcedStatus_ != 0)
        return forcedStatus_;
    return items_.erase({service, account}) ? KeychainStatus::success : KeychainStatus::itemNotFound;
}

std::size_t InMemoryKeychain::itemCount() const
{
    std::lock_guard lock(mutex_);
    return items_.size();
}

} // namespace kelmar
