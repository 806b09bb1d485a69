#pragma once

#include "history/clipboard_payload_deleter.h"
#include "history/clipboard_record.h"
#include "history/clipboard_secure_storage.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace kelmar {

// Writes the history's files on one worker thread of its own, in the order they were
// asked for: the payload files handed over first, then the index that names them, then
// the deletion of files the index no longer names. The GUI thread hands data over and
// goes on; an index save asked for while an earlier one still waits replaces it, so a
// burst of copies costs one index write. A write that fails loses nothing and stops
// nothing, whatever its cause (a full disk, a keyring that cannot give the key, no file
// descriptors left, ...): the payloads not written are held in memory and written,
// ahead of the rest, with the next index save. Every file is written whole or not at
// all, so what was on disk stays readable meanwhile. A failed payload write still lets
// the index be written without
// the items whose payloads wait, and the files of removed items then go before anything
// is written, for the room they free. A payload not yet written whose file the index
// save deletes (its item was removed meanwhile) is never written. Outcomes are collected
// for the store to take on its thread.
//
// Payloads not yet on disk can be read from here meanwhile, so an item shown at once
// can be opened, copied back or backed up before its file exists.
class ClipboardHistoryWriter final {
public:
    // What a payload file holds: bytes, or a text written as UTF-8 (converted here).
    struct Payload final {
        QString path;
        QUuid id;
        QByteArray bytes;
        std::optional<QString> text;
        QByteArray plainBytes() const { return text ? text->toUtf8() : bytes; }
    };

    // Why payloads wait in memory instead of being written: the disk is full, the keyring
    // cannot give the key, or a write failed for another cause (which may pass too).
    enum class Wait { none, diskFull, keyUnavailable, writeFailed };

    // The result of one round of work, for the store.
    struct Outcome final {
        // saved: the index was written (its items minus those in `unwritten`);
        // held: nothing of the index was written, everything waits.
        enum class Kind { saved, held };
        Kind kind = Kind::saved;
        quint64 ticket = 0;          // the save written (saved)
        QList<QUuid> unwritten;      // payloads not written: they wait
        Wait wait = Wait::none;      // why they wait
        QString errorDescription;    // why (held, and saved with payloads waiting)
    };

    // The identifier lists kept beside the index, in the settings: the pinned items (in
    // display order) and the tombstones. The index relies on them, as an item it leaves out
    // because it was deleted is named by a tombstone; so they are stored before it, and put
    // back as they were when it cannot be written. A program ended between the two writes
    // leaves the lists ahead of the index: the next start finishes what they say.
    struct Identifiers final {
        QStringList pinned;
        std::set<QUuid> deleted;
        bool operator==(const Identifiers&) const = default;
    };
    // Stores the lists; `stored` is what was stored last (none when that is not known).
    using StoreIdentifiers = std::function<void(const Identifiers& lists, const std::optional<Identifiers>& stored)>;

    // How one history file is sealed and written; replaceable so that a test can make the
    // disk fail in ways a test machine cannot.
    using FileWrite = std::function<Expected<void, ClipboardSecureStorageError>(
        const QByteArray& plaintext, const QString& path, ClipboardSecureStorage::SessionKey& key)>;

    // `outcomesReady` is called on the worker each time outcomes wait to be taken;
    // `storeIdentifiers` stores the identifier lists an index save carries, on the worker.
    ClipboardHistoryWriter(std::shared_ptr<ClipboardPayloadDeleter> deleter, std::function<void()> outcomesReady,
                           StoreIdentifiers storeIdentifiers = {});
    // Finishes everything handed over, then ends the worker.
    ~ClipboardHistoryWriter();
    ClipboardHistoryWriter(const ClipboardHistoryWriter&) = delete;
    ClipboardHistoryWriter& operator=(const ClipboardHistoryWriter&) = delete;

    void writePayload(Payload payload);
    // Seals `records` into the index at `indexPath` once every payload handed over so far
    // is written, and `identifiers` are stored; then the files in `deletions` go. The files
    // in `deleteFirst` go before anything is written (the disk is full: the room they free
    // matters more than an index that names them for a moment). Replaces a save that has
    // not started.
    void saveIndex(std::vector<ClipboardRecord> records, const QString& indexPath, QStringList deletions,
                   quint64 ticket, QStringList deleteFirst = {}, std::optional<Identifiers> identifiers = std::nullopt);
    // The identifier lists stored beside the index on disk now (read as the history loads),
    // which a failed index write puts back.
    void knowStoredIdentifiers(Identifiers stored);
    // Keeps a payload in memory without writing it: it is written with the next index save
    // (unless that save deletes its file: its item is gone). For copies made while the
    // stored history cannot be opened yet.
    void holdPayload(Payload payload);
    // Blocks until everything handed over is done.
    void waitUntilIdle();
    // The same, but no later than `deadline`: false when work is still under way then (the
    // worker may wait in a keyring prompt, which nobody may answer before the program ends).
    bool waitUntilIdle(std::chrono::steady_clock::time_point deadline);
    // Whether the worker is waiting for the keyring to give the key it seals with (the first
    // write after a start or a wipe looks it up, which may bring up an unlock prompt). Any thread.
    bool isAwaitingKey() const { return awaitingKey_.load(); }
    // The newest index save written so far (0 before the first). Any thread.
    quint64 lastSavedTicket() const;
    std::vector<Outcome> takeOutcomes();
    // Wipes the session key (at quit) once everything handed over is done, waiting no later
    // than `deadline`: a worker still busy then keeps it until the process ends. A later
    // write looks it up again.
    void wipeKey(std::chrono::steady_clock::time_point deadline);
    // Writes every file through `fileWrite` from now on.
    void setFileWrite(FileWrite fileWrite);

    // The bytes of a payload handed over and not yet on disk; none otherwise. Any thread.
    std::optional<QByteArray> pendingPayload(const QString& path) const;

    // Up to this many files of one save are deleted here; more go to the deleter.
    static constexpr qsizetype inlineDeletions = 32;

private:
    struct IndexSave final {
        std::vector<ClipboardRecord> records;
        QString path;
        QStringList deletions;
        QStringList deleteFirst;
        quint64 ticket = 0;
        std::optional<Identifiers> identifiers;
    };
    // Stores the lists unless they are stored already.
    void storeIdentifiers(const Identifiers& lists);
    void run();
    // One round; what could not be written is held for the next save.
    void write(std::vector<Payload>& payloads, std::optional<IndexSave>& index);

    std::shared_ptr<ClipboardPayloadDeleter> deleter_;
    std::function<void()> outcomesReady_;
    StoreIdentifiers storeIdentifiers_;
    // The identifier lists stored last, and those of the index on disk (worker, and under
    // the lock while the history loads).
    std::optional<Identifiers> storedIdentifiers_;
    std::optional<Identifiers> identifiersOfIndex_;
    ClipboardSecureStorage::SessionKey key_;
    qsizetype lastIndexSize_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable workArrived_;
    std::condition_variable idle_;
    std::deque<Payload> queued_;
    std::vector<Payload> inFlight_;
    // Payloads and deletions that wait for room on the disk or for the key, and why.
    std::vector<Payload> held_;
    QStringList deletionsHeld_;
    Wait heldFor_ = Wait::none;
    FileWrite fileWrite_;
    std::optional<IndexSave> index_;
    std::vector<Outcome> outcomes_;
    bool busy_ = false;
    quint64 lastSavedTicket_ = 0;
    bool stopping_ = false;
    bool wipeRequested_ = false;
    std::atomic<bool> awaitingKey_{false};
    std::thread worker_;
};

} // namespace kelmar
