#pragma once

#include "platform/keychain.h"

#include <QThread>

#include <mutex>
#include <set>
#include <utility>

namespace kelmar::testing {

// An in-memory keychain that notes each lookup of a secret and the thread it ran on, so
// a test can tell how often the history cipher asked for its key and whether it did so
// on the GUI thread.
class RecordingKeychain final : public Keychain {
public:
    int32_t copyPassword(const QString& service, const QString& account, QByteArray* data) override
    {
        {
            std::lock_guard lock(mutex_);
            readers_.insert(QThread::currentThread());
            ++lookups_;
        }
        return store_.copyPassword(service, account, data);
    }
    int32_t addPassword(const QString& service, const QString& account, const QByteArray& data) override
    {
        return store_.addPassword(service, account, data);
    }
    int32_t updatePassword(const QString& service, const QString& account, const QByteArray& data) override
    {
        return store_.updatePassword(service, account, data);
    }
    int32_t deletePassword(const QString& service, const QString& account) override
    {
        if (deletionFailure_ != KeychainStatus::success)
            return deletionFailure_;
        return store_.deletePassword(service, account);
    }

    // Deletions answer this status (and delete nothing) from now on; success ends it.
    void failDeletionsWith(int32_t status) { deletionFailure_ = status; }

    // The threads that read a secret since the last call.
    std::set<QThread*> takeReaders()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(readers_, {});
    }

    // How many secrets were read since the last call.
    int takeLookupCount()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(lookups_, 0);
    }

    // The items themselves, read and changed without being noted.
    InMemoryKeychain& store() { return store_; }

private:
    InMemoryKeychain store_;
    std::mutex mutex_;
    std::set<QThread*> readers_;
    int lookups_ = 0;
    int32_t deletionFailure_ = KeychainStatus::success;
};

} // namespace kelmar::testing
