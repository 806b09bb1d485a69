/*
 * Deletes queued payload files on one worker thread, which the first non-empty hand-over starts
 * and the destructor joins once the queue has drained. mutex_ guards all shared state. The worker
 * takes up to batchSize paths at a time and unlinks them with the lock released, and busy_ covers
 * that unlocked gap for waitUntilIdle.
 */
#include "history/clipboard_payload_deleter.h"

#include <QFile>

#include <unistd.h>
#include <vector>

namespace kelmar {

ClipboardPayloadDeleter::~ClipboardPayloadDeleter()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    workArrived_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

void ClipboardPayloadDeleter::deleteFiles(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    {
        const std::lock_guard lock(mutex_);
        queue_.insert(queue_.end(), paths.cbegin(), paths.cend());
        if (!worker_.joinable())
            worker_ = std::thread([this] { run(); });
    }
    workArrived_.notify_one();
}

void ClipboardPayloadDeleter::waitUntilIdle()
{
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void ClipboardPayloadDeleter::run()
{
    std::vector<QByteArray> batch;
    std::unique_lock lock(mutex_);
    for (;;) {
        workArrived_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty())
            return; // stopping, and everything handed over is done
        batch.clear();
        while (!queue_.empty() && batch.size() < std::size_t(batchSize)) {
            batch.push_back(QFile::encodeName(queue_.front()));
            queue_.pop_front();
        }
        // This is set before unlocking because the queue may already be empty here, and
        // waitUntilIdle must not return while this batch is still being unlinked.
        busy_ = true;
        lock.unlock();
        for (const QByteArray& path : batch)
            (void)::unlink(path.constData()); // a file that stays is harmless
        lock.lock();
        busy_ = false;
        if (queue_.empty())
            idle_.notify_all();
    }
}

} // namespace kelmar
