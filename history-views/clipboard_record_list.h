#pragma once

#include "history/clipboard_record.h"

#include <QUuid>

#include <cstddef>
#include <optional>
#include <vector>

namespace kelmar {

class ClipboardModel;

// Some of the store's records, in an order of their own, kept by identifier and position
// instead of by copy: the history lists hold thousands of records for as long as they
// live, and a copy of each is 128 bytes plus the strings' headers.
//
// Reading a record gives the store's record as it is at that moment, as a value (never a
// reference into the store, which its own operations reorder). After the store changed
// and before the list is rebuilt, a record is found again by its identifier; one the
// store no longer has reads as nothing.
class ClipboardRecordList final {
public:
    // What the list keeps of each record besides where it is: a digest of its content,
    // so that == tells a record that changed; or nothing, for a list that is never
    // compared (== then compares the identifiers only), so that making it does not read
    // every record's text.
    enum class Keeps { content, identifiers };

    ClipboardRecordList() = default;
    explicit ClipboardRecordList(const ClipboardModel& store, Keeps keeps = Keeps::content)
        : store_(&store), keeps_(keeps) {}

    // Adds the store's record at that position of its items.
    void append(std::size_t position);
    void reserve(std::size_t count) { entries_.reserve(count); }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    QUuid idAt(std::size_t index) const { return entries_.at(index).id; }
    std::optional<ClipboardRecord> at(std::size_t index) const;
    // The index of the record with that identifier, if the list has it.
    std::optional<std::size_t> indexOf(const QUuid& id) const;
    // Every record the store still has, in the list's order.
    std::vector<ClipboardRecord> records() const;

    // The same records in the same order, each with the content it had when added (only
    // the same records in the same order when the list keeps identifiers only).
    bool operator==(const ClipboardRecordList& other) const { return entries_ == other.entries_; }

private:
    struct Entry {
        QUuid id;
        std::size_t position = 0;   // in the store's items when added
        std::size_t contentKey = 0; // a digest of the record's fields when added
        bool operator==(const Entry& other) const { return id == other.id && contentKey == other.contentKey; }
    };

    const ClipboardRecord* find(const Entry& entry) const;

    const ClipboardModel* store_ = nullptr;
    Keeps keeps_ = Keeps::content;
    std::vector<Entry> entries_;
};

} // namespace kelmar
