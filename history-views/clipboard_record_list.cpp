/*
 * Keeps, for each listed record, its identifier, its position in the store's items when added and,
 * for content lists, a digest of the record; the records themselves are read from the store each
 * time. find() first tries the remembered position and only when the record there has another
 * identifier searches the store's items from the start, so reading stays cheap until the store
 * reorders or removes records.
 */
#include "history-views/clipboard_record_list.h"

#include "history/clipboard_model.h"

#include <algorithm>

namespace kelmar {
namespace {

// Any seed but 0: with one, Qt hashes the records' texts with its fast hash.
constexpr std::size_t recordListDigestSeed = 0x6b656c6d61720001;

} // namespace

void ClipboardRecordList::append(std::size_t position)
{
    const ClipboardRecord& record = store_->items().at(position);
    // With Keeps::identifiers every entry's digest is 0, so == compares identifiers only and the
    // record is never hashed.
    entries_.push_back({record.id, position, keeps_ == Keeps::content ? qHash(record, recordListDigestSeed) : 0});
}

const ClipboardRecord* ClipboardRecordList::find(const Entry& entry) const
{
    const std::vector<ClipboardRecord>& items = store_->items();
    if (entry.position < items.size() && items[entry.position].id == entry.id)
        return &items[entry.position];
    const auto moved = std::find_if(items.begin(), items.end(), [&entry](const ClipboardRecord& record) {
        return record.id == entry.id;
    });
    return moved == items.end() ? nullptr : &*moved;
}

std::optional<ClipboardRecord> ClipboardRecordList::at(std::size_t index) const
{
    if (index >= entries_.size())
        return std::nullopt;
    const ClipboardRecord* record = find(entries_[index]);
    // A record the store no longer has reads as nothing rather than as an old copy.
    return record ? std::optional<ClipboardRecord>(*record) : std::nullopt;
}

std::optional<std::size_t> ClipboardRecordList::indexOf(const QUuid& id) const
{
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&id](const Entry& entry) { return entry.id == id; });
    return found == entries_.end() ? std::nullopt : std::optional<std::size_t>(std::size_t(found - entries_.begin()));
}

std::vector<ClipboardRecord> ClipboardRecordList::records() const
{
    std::vector<ClipboardRecord> result;
    result.reserve(entries_.size());
    for (const Entry& entry : entries_)
        if (const ClipboardRecord* record = find(entry))
            result.push_back(*record);
    return result;
}

} // namespace kelmar
