/*
 * Turns an image record into a bounded-size image. A cache hit answers at once; otherwise the
 * decoder's future is awaited, and its result is stored.
 */
#include "history/clipboard_image_loader.h"

#include <QFuture>
#include <QPointer>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace kelmar {

QCoro::Task<std::optional<QImage>> loadClipboardImage(ClipboardRecord record, std::optional<QString> payloadPath,
                                                      int maxPixelSize, ClipboardImageSizing sizing,
                                                      ClipboardThumbnailDecoder& decoder, ClipboardImageCache& cache,
                                                      std::stop_token cancellation, ClipboardPayloadReader readPayload,
                                                      ClipboardPictureSketches* sketches)
{
    if (!isImageKind(record.kind) || !record.dataFile)
        co_return std::nullopt;
    // A preview below 1 pixel is raised to 1, so sizes 0 and -5 share the key of size 1. A
    // thumbnail keeps the size as asked.
    const int size = sizing == ClipboardImageSizing::preview ? std::max(maxPixelSize, 1) : maxPixelSize;
    const QString key = ClipboardImageCache::key(record.id, size);
    if (auto cached = cache.object(key))
        co_return cached;
    if (!payloadPath)
        co_return std::nullopt;

    // Watches the decoder, which may be destroyed while the coroutine is suspended.
    const QPointer<ClipboardThumbnailDecoder> owner(&decoder);
    const QFuture<std::optional<QImage>> decoding = decoder.decodePayload(*payloadPath, size, cancellation, readPayload, sketches, record.id);
    const QFuture<void> finished(decoding);
    co_await qCoro(finished).waitForFinished();

    // Checked before the result is read, because a cancelled or empty future holds no result.
    if (!owner || decoding.isCanceled() || decoding.resultCount() == 0)
        co_return std::nullopt;
    std::optional<QImage> image = decoding.result();
    if (!image || cancellation.stop_requested())
        co_return std::nullopt;
    // Another load of the same key may have finished during the wait, and its image is returned
    // instead.
    if (auto cached = cache.object(key))
        co_return cached;
    cache.insert(key, *image, ClipboardImageCache::cost(*image));
    co_return image;
}

} // namespace kelmar
