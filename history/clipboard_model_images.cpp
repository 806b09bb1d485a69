// Previews and thumbnails of image items, and the two image caches behind them.
#include "history/clipboard_model.h"

#include "history/clipboard_image_loader.h"

namespace kelmar {

QCoro::Task<std::optional<QImage>> ClipboardModel::loadPreview(const ClipboardRecord& record, int maxPixelSize,
                                                               std::stop_token cancellation)
{
    // Both loaders pass the same decoder and the same picture sketches; only the sizing mode and
    // the cache differ, with previews kept in imageCache_ and thumbnails in thumbnailCache_.
    return loadClipboardImage(record, payloadPath(record), maxPixelSize, ClipboardImageSizing::preview,
                              thumbnailDecoder_, imageCache_, std::move(cancellation), payloadReader(),
                              &pictureSketches_);
}

QCoro::Task<std::optional<QImage>> ClipboardModel::loadThumbnail(const ClipboardRecord& record, int maxPixelSize,
                                                                 std::stop_token cancellation)
{
    return loadClipboardImage(record, payloadPath(record), maxPixelSize, ClipboardImageSizing::thumbnail,
                              thumbnailDecoder_, thumbnailCache_, std::move(cancellation), payloadReader(),
                              &pictureSketches_);
}

// Drops only the preview-sized images; thumbnails and picture sketches stay.
void ClipboardModel::emptyFullImageCache()
{
    imageCache_.clear();
}

void ClipboardModel::emptyImageCaches()
{
    imageCache_.clear();
    thumbnailCache_.clear();
    // The sketches handed by pointer to both loaders are emptied too, so no later load finds one
    // from before.
    pictureSketches_.clear();
}

} // namespace kelmar
