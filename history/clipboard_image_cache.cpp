/*
 * Keeps decoded images in a list ordered most recently used first, with a hash from each key to
 * its list node, so lookup, moving to the front and removal need no search. An insert goes to the
 * front and then entries leave from the back until both limits hold. totalCost_ is kept equal to
 * the sum of the entries' costs by insert, erase and clear.
 */
#include "history/clipboard_image_cache.h"

#include "platform/uuid_text.h"

#include <algorithm>

namespace kelmar {

ClipboardImageCache::ClipboardImageCache(int countLimit, qsizetype totalCostLimit)
    : countLimit_(countLimit), totalCostLimit_(totalCostLimit)
{
}

QString ClipboardImageCache::key(const QUuid& recordID, int pixelSize)
{
    return uuidText(recordID) + QLatin1Char('-') + QString::number(pixelSize);
}

qsizetype ClipboardImageCache::cost(const QImage& image)
{
    return image.bytesPerLine() * image.height();
}

std::optional<QImage> ClipboardImageCache::object(const QString& key)
{
    const auto found = index_.constFind(key);
    if (found == index_.constEnd())
        return std::nullopt;
    // splice relinks the node without invalidating it, so the iterator held in index_ stays valid.
    entries_.splice(entries_.begin(), entries_, *found);
    return entries_.front().image;
}

void ClipboardImageCache::insert(const QString& key, const QImage& image, qsizetype cost)
{
    // Removing any old entry first keeps a replacement from counting its old cost twice.
    remove(key);
    cost = std::max<qsizetype>(cost, 0);
    // With the thumbnail limit of 2 MiB, a 3 MiB image is not kept; any earlier image under that
    // key is already gone.
    if (totalCostLimit_ > 0 && cost > totalCostLimit_)
        return;
    entries_.push_front(Entry{key, image, cost});
    index_.insert(key, entries_.begin());
    totalCost_ += cost;
    // The new entry is at the front, so the least recently used entries go first: a 25th thumbnail
    // evicts the oldest.
    while (overLimits())
        erase(std::prev(entries_.end()));
}

void ClipboardImageCache::remove(const QString& key)
{
    const auto found = index_.constFind(key);
    if (found != index_.constEnd())
        erase(*found);
}

void ClipboardImageCache::clear()
{
    entries_.clear();
    index_.clear();
    totalCost_ = 0;
}

void ClipboardImageCache::erase(Entries::iterator entry)
{
    totalCost_ -= entry->cost;
    index_.remove(entry->key);
    entries_.erase(entry);
}

bool ClipboardImageCache::overLimits() const
{
    if (countLimit_ > 0 && count() > countLimit_)
        return true;
    return totalCostLimit_ > 0 && totalCost_ > totalCostLimit_;
}

} // namespace kelmar
