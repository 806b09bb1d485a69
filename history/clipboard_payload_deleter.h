#pragma once

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace kelmar {

// Deletes payload files of the history on a worker thread of its own, in the order
// they were handed over, a batch at a time, so that a large trim (a lowered limit, an
// oversized index at start-up) never stalls the GUI thread.
//
// The store hands files over only after the index that no longer names them was
// saved; whoever then writes a file of the same name (a restored backup item keeps
// its identifier) first waits with waitUntilIdle(), so a late deletion never takes the
// new file. A file that cannot be deleted stays; that is harmless. The worker starts
// with the first hand-over and is joined, after finishing the queue, on destruction.
class ClipboardPayloadDeleter final {
public:
    ClipboardPayloadDeleter() = default;
    ~ClipboardPayloadDeleter();
    ClipboardPayloadDeleter(const ClipboardPayloadDeleter&) = delete;
    ClipboardPayloadDeleter& operator=(const ClipboardPayloadDeleter&) = delete;

    // Queues the files for deletion and returns at once.
    void deleteFiles(const QStringList& paths);
    // Blocks until every file handed over so far has been dealt with. Any thread.
    void waitUntilIdle();

    // How many files the worker takes from the queue at a time.
    static constexpr int batchSize = 256;

private:
    void run();

    std::mutex mutex_;
    std::condition_variable workArrived_;
    std::condition_variable idle_;
    std::deque<QString> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace kelmar
