#pragma once

#include "platform/keychain.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>

#include <condition_variable>
#include <mutex>
#include <set>
#include <utility>

namespace kelmar::testing {

// An in-memory keychain that notes each lookup of a secret and the thread it ran on, so
// a test can tell how often the history cipher asked for its key and whether it did so
// on the GUI thread. It can also stall like a keyring service that keeps its callers
// waiting, and notes the order in which the calls reached the items.
class RecordingKeychain final : public Keychain {
public:
    ~RecordingKeychain() override { releaseCalls(); }

    int32_t copyPassword(const QString& service, const QString& account, QByteArray* data) override
    {
        {
            std::lock_guard lock(mutex_);
            readers_.insert(QThread::currentThread());
            ++lookups_;
        }
        pass("copy");
        return store_.copyPassword(service, account, data);
    }
    int32_t addPassword(const QString& service, const QString& account, const QByteArray& data) override
    {
        pass("add");
        return store_.addPassword(service, account, data);
    }
    int32_t updatePassword(const QString& service, const QString& account, const QByteArray& data) override
    {
        pass("update");
        return store_.updatePassword(service, account, data);
    }
    int32_t deletePassword(const QString& service, const QString& account) override
    {
        pass("delete");
        if (deletionFailure_ != KeychainStatus::success)
            return deletionFailure_;
        return store_.deletePassword(service, account);
    }

    // From now on every call waits in the keyring until releaseCalls(). A call on the GUI
    // thread does not wait (the test would hang instead of failing): it is counted by
    // guiThreadCalls(), as every call on that thread is.
    void holdCalls()
    {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    void releaseCalls()
    {
        {
            std::lock_guard lock(mutex_);
            holding_ = false;
        }
        released_.notify_all();
    }
    // How many calls wait in the keyring now.
    int heldCalls()
    {
        std::lock_guard lock(mutex_);
        return held_;
    }
    int guiThreadCalls()
    {
        std::lock_guard lock(mutex_);
        return guiThreadCalls_;
    }
    // The calls that reached the items since the last call, in order: "copy", "add",
    // "update" and "delete".
    QStringList takeCalls()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(calls_, {});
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
    void pass(const char* call)
    {
        std::unique_lock lock(mutex_);
        const bool guiThread = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
        if (guiThread)
            ++guiThreadCalls_;
        else if (holding_) {
            ++held_;
            released_.wait(lock, [this] { return !holding_; });
            --held_;
        }
        calls_.append(QString::fromLatin1(call));
    }

    InMemoryKeychain store_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool holding_ = false;
    int held_ = 0;
    int guiThreadCalls_ = 0;
    QStringList calls_;
    std::set<QThread*> readers_;
    int lookups_ = 0;
    int32_t deletionFailure_ = KeychainStatus::success;
};

} // namespace kelmar::testing
