// What the store lets go of once items leave the history (deleted, cleared, expired,
// trimmed, replaced by a merge): nothing of their copied text may stay readable in the
// program's memory for the rest of the run.
#include "history/clipboard_model.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

namespace kelmar {
namespace {

// The identifiers of `before` not among `now`. The items mostly keep their order from one
// look to the next (a copy comes on top, the oldest go at the end): followed in that
// order, a look costs a few passes over the history; the few identifiers not found in
// order (moved, or gone) are looked for anywhere. Only a history in another order is
// compared sorted.
std::vector<QUuid> goneIDs(const std::vector<QUuid>& before, const std::vector<QUuid>& now)
{
    constexpr std::size_t mostOutOfOrder = 8;
    std::vector<QUuid> outOfOrder;
    std::size_t from = 0;
    for (const QUuid& id : before) {
        const auto found = std::find(now.begin() + static_cast<std::ptrdiff_t>(from), now.end(), id);
        if (found != now.end()) {
            from = static_cast<std::size_t>(found - now.begin()) + 1;
            continue;
        }
        if (outOfOrder.size() == mostOutOfOrder) {
            std::vector<QUuid> sortedBefore = before;
            std::vector<QUuid> sortedNow = now;
            std::sort(sortedBefore.begin(), sortedBefore.end());
            std::sort(sortedNow.begin(), sortedNow.end());
            std::vector<QUuid> gone;
            std::set_difference(sortedBefore.begin(), sortedBefore.end(), sortedNow.begin(), sortedNow.end(),
                                std::back_inserter(gone));
            return gone;
        }
        outOfOrder.push_back(id);
    }
    std::erase_if(outOfOrder, [&now](const QUuid& id) { return std::find(now.begin(), now.end(), id) != now.end(); });
    return outOfOrder;
}

} // namespace

void ClipboardModel::forgetRemovedItems()
{
    // Previews read from one index share its bytes, and with them the text of every item
    // of that read. While all of them are in use nothing was removed and they go on
    // sharing (a large history starts without a string per item); once fewer are, the
    // survivors get copies of their own, and the bytes are wiped and freed with the last
    // preview that points into them.
    std::vector<std::pair<const void*, std::size_t>> batches;
    for (const ClipboardRecord& record : items_) {
        const void* batch = record.preview.batch();
        if (!batch)
            continue;
        const auto found = std::find_if(batches.begin(), batches.end(), [batch](const auto& b) { return b.first == batch; });
        if (found == batches.end())
            batches.emplace_back(batch, 1);
        else
            ++found->second;
    }
    std::set<const void*> thinned;
    for (const auto& [batch, inUse] : batches)
        if (inUse < ClipboardRecordPreview::batchSize(batch))
            thinned.insert(batch);
    if (!thinned.empty())
        for (ClipboardRecord& record : items_)
            if (thinned.count(record.preview.batch()))
                record.preview = record.preview.ownCopy();

    // The rest only when an item is gone since the last look.
    std::vector<QUuid> ids;
    ids.reserve(items_.size());
    for (const ClipboardRecord& record : items_)
        ids.push_back(record.id);
    const std::vector<QUuid> gone = goneIDs(knownItemIDs_, ids);
    knownItemIDs_ = std::move(ids);
    if (gone.empty())
        return;
    // Those gone only: a copy into a full history removes one item, and the whole index
    // gone over at every copy cost more than the copy.
    searchIndex_.forget(gone, items_);
    if (recentPayload_ && std::none_of(items_.begin(), items_.end(),
                                       [this](const ClipboardRecord& record) { return record.id == recentPayload_->id; }))
        recentPayload_.reset();
    Q_EMIT itemsRemoved(QList<QUuid>(gone.begin(), gone.end()));
}

} // namespace kelmar
