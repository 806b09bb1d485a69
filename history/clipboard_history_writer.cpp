#include "history/clipboard_history_writer.h"

#include <QFile>

#include <algorithm>
#include <unistd.h>

namespace kelmar {

ClipboardHistoryWriter::ClipboardHistoryWriter(std::shared_ptr<ClipboardPayloadDeleter> deleter,
                                               std::function<void()> outcomesReady)
    : deleter_(std::move(deleter)), outcomesReady_(std::move(outcomesReady)),
      fileWrite_([](const QByteArray& plaintext, const QString& path, ClipboardSecureStorage::SessionKey& key) {
          return ClipboardSecureStorage::write(plaintext, path, key);
      })
{
}

ClipboardHistoryWriter::~ClipboardHistoryWriter()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    workArrived_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

void ClipboardHistoryWriter::writePayload(Payload payload)
{
    {
        const std::lock_guard lock(mutex_);
        queued_.push_back(std::move(payload));
        if (!worker_.joinable())
            worker_ = std::thread([this] { run(); });
    }
    workArrived_.notify_one();
}

void ClipboardHistoryWriter::saveIndex(std::vector<ClipboardRecord> records, const QString& indexPath,
                                       QStringList deletions, quint64 ticket)
{
    {
        const std::lock_guard lock(mutex_);
        // A save still waiting is replaced; the files it was to delete go with this one.
        if (index_)
            deletions = index_->deletions + deletions;
        index_ = IndexSave{std::move(records), indexPath, std::move(deletions), ticket};
        if (!worker_.joinable())
            worker_ = std::thread([this] { run(); });
    }
    workArrived_.notify_one();
}

void ClipboardHistoryWriter::waitUntilIdle()
{
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queued_.empty() && !index_ && !busy_; });
}

quint64 ClipboardHistoryWriter::lastSavedTicket() const
{
    const std::lock_guard lock(mutex_);
    return lastSavedTicket_;
}

std::vector<ClipboardHistoryWriter::Outcome> ClipboardHistoryWriter::takeOutcomes()
{
    const std::lock_guard lock(mutex_);
    return std::exchange(outcomes_, {});
}

void ClipboardHistoryWriter::setFileWrite(FileWrite fileWrite)
{
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queued_.empty() && !index_ && !busy_; });
    fileWrite_ = std::move(fileWrite);
}

void ClipboardHistoryWriter::wipeKey()
{
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queued_.empty() && !index_ && !busy_; });
    // The worker only uses the key while busy, which it cannot become while this holds the lock.
    key_.wipe();
}

std::optional<QByteArray> ClipboardHistoryWriter::pendingPayload(const QString& path) const
{
    const std::lock_guard lock(mutex_);
    for (const Payload& payload : inFlight_)
        if (payload.path == path)
            return payload.plainBytes();
    for (const Payload& payload : queued_)
        if (payload.path == path)
            return payload.plainBytes();
    for (const Payload& payload : heldForNextSave_)
        if (payload.path == path)
            return payload.plainBytes();
    return std::nullopt;
}

void ClipboardHistoryWriter::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        workArrived_.wait(lock, [this] { return stopping_ || !queued_.empty() || index_; });
        if (queued_.empty() && !index_)
            return; // stopping, and everything handed over is done
        // Every payload handed over before the index save was asked for is in this round.
        std::vector<Payload> payloads(std::make_move_iterator(queued_.begin()), std::make_move_iterator(queued_.end()));
        queued_.clear();
        std::optional<IndexSave> index = std::exchange(index_, std::nullopt);
        // An index is only written after what a failed save held, and takes its deletions along.
        if (index) {
            payloads.insert(payloads.begin(), std::make_move_iterator(heldForNextSave_.begin()),
                            std::make_move_iterator(heldForNextSave_.end()));
            heldForNextSave_.clear();
            index->deletions = std::exchange(deletionsHeldForNextSave_, {}) + index->deletions;
        }
        inFlight_ = payloads;
        busy_ = true;
        lock.unlock();

        write(payloads, index);
        lock.lock();
        inFlight_.clear();
        // Told while still busy: whoever waits for the idle writer finds the outcome
        // announced and the announcement over.
        if (!outcomes_.empty() && outcomesReady_) {
            lock.unlock();
            outcomesReady_();
            lock.lock();
        }
        busy_ = false;
        if (queued_.empty() && !index_)
            idle_.notify_all();
    }
}

void ClipboardHistoryWriter::write(std::vector<Payload>& payloads, std::optional<IndexSave>& index)
{
    // A failed write loses nothing: what was not written waits for the next save.
    const auto hold = [&](std::size_t firstUnwritten, const ClipboardSecureStorageError& error) {
        const std::lock_guard lock(mutex_);
        QList<QUuid> unwritten;
        for (std::size_t rest = firstUnwritten; rest < payloads.size(); ++rest) {
            unwritten.append(payloads[rest].id);
            heldForNextSave_.push_back(std::move(payloads[rest]));
        }
        payloads.clear();
        if (index)
            deletionsHeldForNextSave_ += index->deletions;
        Outcome held{Outcome::Kind::held, 0, std::move(unwritten), error.description(), error.isDiskFull()};
        outcomes_.push_back(std::move(held));
    };

    for (std::size_t i = 0; i < payloads.size(); ++i) {
        const Payload& payload = payloads[i];
        auto written = fileWrite_(payload.plainBytes(), payload.path, key_);
        if (!written)
            return hold(i, written.error());
        // Written: readers find the file from now on, so the bytes need not stay.
        const std::lock_guard lock(mutex_);
        const auto found = std::find_if(inFlight_.begin(), inFlight_.end(),
                                        [&](const Payload& held) { return held.path == payload.path; });
        if (found != inFlight_.end())
            inFlight_.erase(found);
    }
    payloads.clear();
    if (!index)
        return;

    const QByteArray encoded = encodeHistoryIndex(index->records, lastIndexSize_ + lastIndexSize_ / 8);
    lastIndexSize_ = encoded.size();
    index->records.clear();
    if (auto written = fileWrite_(encoded, index->path, key_); !written)
        return hold(0, written.error());

    // The index on disk no longer names these files.
    if (index->deletions.size() > inlineDeletions) {
        deleter_->deleteFiles(index->deletions);
    } else {
        for (const QString& path : std::as_const(index->deletions))
            (void)::unlink(QFile::encodeName(path).constData()); // a file that stays is harmless
    }
    const std::lock_guard lock(mutex_);
    lastSavedTicket_ = std::max(lastSavedTicket_, index->ticket);
    outcomes_.push_back(Outcome{Outcome::Kind::saved, index->ticket, {}, {}, false});
}

} // namespace kelmar
