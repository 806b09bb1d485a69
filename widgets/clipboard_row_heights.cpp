#include "widgets/clipboard_row_heights.h"

#include <QSet>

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
    if (measures.last.height >= 0 && measures.last.digest != digest)
        measures.before = measures.last;
    measures.last = {digest, height};
}

void ClipboardRowHeights::keepOnly(const QList<QUuid>& ids)
{
    if (heights_.isEmpty())
        return;
    const QSet<QUuid> kept(ids.cbegin(), ids.cend());
    heights_.removeIf([&kept](const auto& height) { return !kept.contains(height.key()); });
}

} // namespace kelmar
