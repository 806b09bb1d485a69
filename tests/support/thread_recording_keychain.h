#pragma once

#include "platform/keychain.h"

#include <QThread>

#include <mutex>
#include <set>
#include <utility>

namespace kelmar::testing {

// An in-memory keychain that notes the threads on which a secret is read, so a test
// can tell whether the history cipher ran on the GUI thread.
class ThreadRecordingKeychain final : public Keychain {
public:
    int32_t copyPassword(const QString& service, const QString& account, QByteArray* data) override
    {
        {
            std::lock_guard lock(mutex_);
            readers_.insert(QThread::currentThread());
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
        return store_.deletePassword(service, account);
    }

    // The threads that read a secret since the last call.
    std::set<QThread*> takeReaders()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(readers_, {});
    }

private:
    InMemoryKeychain store_;
    std::mutex mutex_;
    std::set<QThread*> readers_;
};

} // namespace kelmar::testing
