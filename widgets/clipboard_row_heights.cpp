/*
 * Caches each record's row heights by id, keeping its last two measures so that two alternating
 * layouts both find their height. find checks both slots for the digest, and remember moves the
 * last measure into the older slot only when the digest changes.
 */
#include "widgets/clipboard_row_heights.h"

namespace kelmar {

std::optional<int> ClipboardRowHeights::find(const QUuid& id, std::size_t digest) const
{
    const auto known = heights_.constFind(id);
    if (known == heights_.constEnd())
        return std::nullopt;
    for (const Measure& measure : {known->last, known->before})
        if (measure.height >= 0 && measure.digest == digest)
            return measure.height;
    return std::nullopt;
}

void ClipboardRowHeights::remember(const QUuid& id, std::size_t digest, int height)
{
    ++measured_;
    Measures& measures = heights_[id];
    // With the digests A, then B, then A, the cache ends with A as last and B as before. A repeat
    // of the same digest only overwrites last.
    if (measures.last.height >= 0 && measures.last.digest != digest)
        measures.before = measures.last;
    measures.last = {digest, height};
}

void ClipboardRowHeights::forget(const QList<QUuid>& ids)
{
    for (const QUuid& id : ids)
        heights_.remove(id);
}

} // namespace kelmar
