/*
 * Serves thumbnails from a QCache keyed by record and pixel size, holding up to keptPictures
 * entries at the default cost of one each. A miss starts one ClipboardImageLoad, kept in loads_
 * under the same key until its result is cached and loaded is emitted.
 */
#include "history-views/clipboard_thumbnail_cache.h"

#include "history/clipboard_model.h"

namespace kelmar {

ClipboardThumbnailCache::ClipboardThumbnailCache(ClipboardModel& store, QObject* parent)
    : QObject(parent), store_(store), pictures_(keptPictures)
{
}

ClipboardThumbnailCache::~ClipboardThumbnailCache() = default;

bool ClipboardThumbnailCache::isLoading(const ClipboardRecord& record, int maxPixelSize) const
{
    return loads_.count(ClipboardImageLoad::keyOf(record, maxPixelSize)) > 0;
}

void ClipboardThumbnailCache::clear()
{
    loads_.clear(); // each load cancels itself as it goes
    pictures_.clear();
}

std::optional<QImage> ClipboardThumbnailCache::thumbnail(const ClipboardRecord& record, int maxPixelSize)
{
    const QString key = ClipboardImageLoad::keyOf(record, maxPixelSize);
    if (const QImage* picture = pictures_.object(key)) {
        if (picture->isNull())
            return std::nullopt;
        return *picture;
    }
    // A key still in loads_ has a load under way, so asking again while it runs starts no second
    // one.
    if (loads_.count(key))
        return std::nullopt;
    auto load = std::make_unique<ClipboardImageLoad>(store_, &ClipboardModel::loadThumbnail);
    // The raw pointer is taken before the move, since load is empty afterwards.
    ClipboardImageLoad* started = load.get();
    loads_.emplace(key, std::move(load));
    // The callback captures the id by value rather than the record reference, which need not
    // outlive this call.
    const QUuid id = record.id;
    started->start(this, record, maxPixelSize, [this, key, id](std::optional<QImage> image) {
        pictures_.insert(key, new QImage(image ? *image : QImage()));
        // The load ends here: it is dropped once its delivery has returned.
        QMetaObject::invokeMethod(this, [this, key] { loads_.erase(key); }, Qt::QueuedConnection);
        Q_EMIT loaded(id);
    });
    return std::nullopt;
}

} // namespace kelmar

#include "moc_clipboard_thumbnail_cache.cpp"
