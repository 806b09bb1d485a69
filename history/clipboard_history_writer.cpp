#include "history/clipboard_history_writer.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <unistd.h>

namespace kelmar {

ClipboardHistoryWriter::ClipboardHistoryWriter(std::shared_ptr<ClipboardPayloadDeleter> deleter,
                                               std::function<void()> outcomesReady, StoreIdentifiers storeIdentifiers)
    : deleter_(std::move(deleter)), outcomesReady_(std::move(outcomesReady)), storeIdentifiers_(std::move(storeIdentifiers)),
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
                                       QStringList deletions, quint64 ticket, QStringList deleteFirst,
                                       std::optional<Identifiers> identifiers)
{
    {
        const std::lock_guard lock(mutex_);
        // A save still waiting is replaced; the files it was to delete go with this one.
        if (index_) {
            deletions = index_->deletions + deletions;
            deleteFirst = index_->deleteFirst + deleteFirst;
            if (!identifiers)
                identifiers = std::move(index_->identifiers);
        }
        index_ = IndexSave{std::move(records), indexPath, std::move(deletions), std::move(deleteFirst), ticket,
                           std::move(identifiers)};
        if (!worker_.joinable())
            worker_ = std::thread([this] { run(); });
    }
    workArrived_.notify_one();
}

void ClipboardHistoryWriter::knowStoredIdentifiers(Identifiers stored)
{
    const std::lock_guard lock(mutex_);
    // What the settings hold is read again before the next lists are stored.
    storedIdentifiers_.reset();
    identifiersOfIndex_ = std::move(stored);
}

void ClipboardHistoryWriter::storeIdentifiers(const Identifiers& lists)
{
    std::optional<Identifiers> stored;
    {
        const std::lock_guard lock(mutex_);
        if (storedIdentifiers_ == lists)
            return;
        stored = storedIdentifiers_;
        storedIdentifiers_ = lists;
    }
    if (storeIdentifiers_)
        storeIdentifiers_(lists, stored);
}

void ClipboardHistoryWriter::holdPayload(Payload payload)
{
    const std::lock_guard lock(mutex_);
    held_.push_back(std::move(payload));
}

void ClipboardHistoryWriter::waitUntilIdle()
{
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queued_.empty() && !index_ && !busy_; });
}

bool ClipboardHistoryWriter::waitUntilIdle(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(mutex_);
    return idle_.wait_until(lock, deadline, [this] { return queued_.empty() && !index_ && !busy_; });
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

void ClipboardHistoryWriter::wipeKey(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(mutex_);
    if (!idle_.wait_until(lock, deadline, [this] { return queued_.empty() && !index_ && !busy_; }))
        return;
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
    for (const Payload& payload : held_)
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
        // An index is only written after what waited, and takes its deletions along: first
        // thing while the disk is full, for their room, else once the index is written.
        if (index) {
            payloads.insert(payloads.begin(), std::make_move_iterator(held_.begin()), std::make_move_iterator(held_.end()));
            held_.clear();
            if (heldFor_ == Wait::diskFull)
                index->deleteFirst = std::exchange(deletionsHeld_, {}) + index->deleteFirst;
            else
                index->deletions = std::exchange(deletionsHeld_, {}) + index->deletions;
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

namespace {

// What a failed write waits for before it is tried again.
ClipboardHistoryWriter::Wait waitFor(const ClipboardSecureStorageError& error)
{
    if (error.isDiskFull())
        return ClipboardHistoryWriter::Wait::diskFull;
    if (error.isKeyUnavailable())
        return ClipboardHistoryWriter::Wait::keyUnavailable;
    return ClipboardHistoryWriter::Wait::writeFailed;
}

void deleteFiles(const QStringList& paths)
{
    for (const QString& path : paths)
        (void)::unlink(QFile::encodeName(path).constData()); // a file that stays is harmless
}

} // namespace

void ClipboardHistoryWriter::write(std::vector<Payload>& payloads, std::optional<IndexSave>& index)
{
    if (index) {
        // Payloads of items removed before they were written never reach the disk.
        QSet<QString> deleted(index->deletions.begin(), index->deletions.end());
        deleted.unite(QSet<QString>(index->deleteFirst.begin(), index->deleteFirst.end()));
        const auto removed = [&](const Payload& payload) { return deleted.contains(payload.path); };
        if (std::erase_if(payloads, removed) > 0) {
            const std::lock_guard lock(mutex_);
            std::erase_if(inFlight_, removed);
        }
        deleteFiles(std::exchange(index->deleteFirst, {}));
    }

    // What cannot be written yet waits in memory; the rest of the round goes on.
    std::vector<Payload> waiting;
    Wait wait = Wait::none;
    QString waitDescription;
    for (std::size_t i = 0; i < payloads.size(); ++i) {
        Payload& payload = payloads[i];
        // Without the key nothing can be sealed: the rest waits untried.
        if (wait == Wait::keyUnavailable) {
            waiting.push_back(std::move(payload));
            continue;
        }
        awaitingKey_ = !key_.isHeld();
        auto written = fileWrite_(payload.plainBytes(), payload.path, key_);
        awaitingKey_ = false;
        if (!written) {
            const Wait cause = waitFor(written.error());
            if (wait != Wait::keyUnavailable) {
                wait = cause;
                waitDescription = written.error().description();
            }
            waiting.push_back(std::move(payload));
            continue;
        }
        // Written: readers find the file from now on, so the bytes need not stay.
        const std::lock_guard lock(mutex_);
        const auto found = std::find_if(inFlight_.begin(), inFlight_.end(),
                                        [&](const Payload& held) { return held.path == payload.path; });
        if (found != inFlight_.end())
            inFlight_.erase(found);
    }
    payloads.clear();

    QList<QUuid> unwritten;
    for (const Payload& payload : waiting)
        unwritten.append(payload.id);
    // Nothing of the round is on disk: the payloads wait, with the deletions it was to do.
    const auto hold = [&](Wait cause, const QString& description) {
        const std::lock_guard lock(mutex_);
        held_.insert(held_.end(), std::make_move_iterator(waiting.begin()), std::make_move_iterator(waiting.end()));
        heldFor_ = cause;
        if (index)
            deletionsHeld_ += index->deletions;
        outcomes_.push_back(Outcome{Outcome::Kind::held, 0, unwritten, cause, description});
    };
    if (!index) {
        if (!waiting.empty())
            hold(wait, waitDescription);
        return;
    }
    if (wait == Wait::keyUnavailable)
        return hold(wait, waitDescription);

    // The index names only what is on disk: items whose payloads wait are left out until
    // a later save, so the rest (deletions, pins, new items) is kept meanwhile.
    if (!waiting.empty()) {
        const QSet<QUuid> left(unwritten.begin(), unwritten.end());
        std::erase_if(index->records, [&](const ClipboardRecord& record) { return left.contains(record.id); });
    }
    const QByteArray encoded = encodeHistoryIndex(index->records, lastIndexSize_ + lastIndexSize_ / 8);
    lastIndexSize_ = encoded.size();
    index->records.clear();
    if (index->identifiers)
        storeIdentifiers(*index->identifiers);
    awaitingKey_ = !key_.isHeld();
    auto indexWritten = fileWrite_(encoded, index->path, key_);
    awaitingKey_ = false;
    if (!indexWritten) {
        // The index on disk is the one from before, and so are the lists it relies on.
        std::optional<Identifiers> ofIndex;
        {
            const std::lock_guard lock(mutex_);
            ofIndex = identifiersOfIndex_;
        }
        if (ofIndex)
            storeIdentifiers(*ofIndex);
        return hold(waitFor(indexWritten.error()), indexWritten.error().description());
    }

    // The index on disk no longer names these files.
    if (index->deletions.size() > inlineDeletions)
        deleter_->deleteFiles(index->deletions);
    else
        deleteFiles(index->deletions);
    const std::lock_guard lock(mutex_);
    held_.insert(held_.end(), std::make_move_iterator(waiting.begin()), std::make_move_iterator(waiting.end()));
    heldFor_ = wait;
    if (index->identifiers)
        identifiersOfIndex_ = std::move(index->identifiers);
    lastSavedTicket_ = std::max(lastSavedTicket_, index->ticket);
    outcomes_.push_back(Outcome{Outcome::Kind::saved, index->ticket, std::move(unwritten), wait, waitDescription});
}

} // namespace kelmar
