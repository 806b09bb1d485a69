/*
 * Makes a PNG sketch of a picture from its whole bitmap and keeps sketches per item in a
 * mutex-guarded least-recently-used cache. The cache is a std::list ordered most recent first,
 * plus a hash from id to list iterator, with totalBytes_ holding the sum of the PNG sizes. insert
 * replaces any old entry and evicts from the back beyond the limit, and covering moves a hit to
 * the front.
 */
#include "history/clipboard_picture_sketch.h"

#include "history/clipboard_png_conversion.h"

#include <QMutexLocker>

#include <algorithm>

namespace kelmar {

ClipboardPictureSketch ClipboardPictureSketch::of(const ClipboardImageReader& stored, const QImage& wholeBitmap)
{
    if (!stored.decodesWhole() || wholeBitmap.isNull())
        return {};
    QImage small = stored.boundedOfWhole(wholeBitmap, pixelSize);
    if (small.isNull())
        return {};
    // In the 32-bit colour Qt reads smaller a row at a time (a grey picture the size of its
    // sketch is not made smaller, and would stay grey).
    small = std::move(small).convertToFormat(small.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    auto png = clipboardEncodedPng(small);
    if (!png)
        return {};
    // A 1000×600 bitmap gives true, so the sketch serves any size; a 3000×2000 one gives false,
    // and the sketch then serves sizes only up to its own longer side.
    const bool whole = std::max(wholeBitmap.width(), wholeBitmap.height()) <= pixelSize;
    return {std::move(*png), std::max(small.width(), small.height()), whole};
}

void ClipboardPictureSketches::insert(const QUuid& id, ClipboardPictureSketch sketch)
{
    const QMutexLocker lock(&mutex_);
    if (const auto found = index_.constFind(id); found != index_.constEnd()) {
        totalBytes_ -= (*found)->sketch.png.size();
        entries_.erase(*found);
        index_.remove(id);
    }
    // Any old sketch is already removed at this point, so a null or oversized one leaves the item
    // with none.
    if (sketch.isNull() || sketch.png.size() > totalBytesLimit)
        return;
    totalBytes_ += sketch.png.size();
    entries_.push_front(Entry{id, std::move(sketch)});
    index_.insert(id, entries_.begin());
    while (totalBytes_ > totalBytesLimit) {
        const Entry& oldest = entries_.back();
        totalBytes_ -= oldest.sketch.png.size();
        index_.remove(oldest.id);
        entries_.pop_back();
    }
}

std::optional<ClipboardPictureSketch> ClipboardPictureSketches::covering(const QUuid& id, int maxPixelSize)
{
    const QMutexLocker lock(&mutex_);
    const auto found = index_.constFind(id);
    if (found == index_.constEnd() || !(*found)->sketch.covers(maxPixelSize))
        return std::nullopt;
    // splice relinks the node without invalidating iterators, so the index entry stays valid.
    entries_.splice(entries_.begin(), entries_, *found);
    return entries_.front().sketch;
}

void ClipboardPictureSketches::clear()
{
    const QMutexLocker lock(&mutex_);
    entries_.clear();
    index_.clear();
    totalBytes_ = 0;
}

} // namespace kelmar
