#include "history/clipboard_thumbnail_decoder.h"

#include "history/clipboard_image_format.h"
#include "platform/image_decode_limit.h"

#include <QBuffer>
#include <QImageReader>
#include <QPromise>

#include <algorithm>
#include <memory>

namespace kelmar {

ClipboardThumbnailDecoder::ClipboardThumbnailDecoder(QObject* parent)
    : QObject(parent), worker_(new QObject)
{
    thread_.setObjectName(QStringLiteral("com.kelmar.clipboard.thumbnails"));
    worker_->moveToThread(&thread_);
    thread_.start();
}

ClipboardThumbnailDecoder::~ClipboardThumbnailDecoder()
{
    thread_.quit();
    thread_.wait();
    // Deleting the worker discards the requests still queued for it; their promises
    // are destroyed unfinished, which ends their futures as cancelled.
    delete worker_;
}

QSize ClipboardThumbnailDecoder::boundedPixelSize(const QSize& original, int maxPixelSize)
{
    if (original.isEmpty() || maxPixelSize < 1)
        return {};
    const int longer = std::max(original.width(), original.height());
    if (longer <= maxPixelSize)
        return original;
    const double scale = double(maxPixelSize) / double(longer);
    const auto scaled = [&](int side) {
        return side == longer ? maxPixelSize : std::clamp(qRound(side * scale), 1, maxPixelSize);
    };
    return {scaled(original.width()), scaled(original.height())};
}

std::optional<QImage> ClipboardThumbnailDecoder::decode(const QByteArray& data, int maxPixelSize)
{
    if (maxPixelSize < 1 || data.isEmpty())
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;

    QImageReader reader(&buffer);
    ClipboardImageFormat::nameKnownFormat(reader, data);
    reader.setAutoTransform(true);
    if (!ImageDecodeLimit::admit(reader))
        return std::nullopt;
    // The stored size is before orientation; bounding the longer side does not depend on it.
    const QSize stored = reader.size();
    if (stored.isValid())
        reader.setScaledSize(boundedPixelSize(stored, maxPixelSize));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // A format that cannot tell its size up front is bounded after decoding.
    if (std::max(image.width(), image.height()) > maxPixelSize)
        image = image.scaled(boundedPixelSize(image.size(), maxPixelSize), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    return image;
}

QFuture<std::optional<QImage>> ClipboardThumbnailDecoder::queue(std::function<std::optional<QImage>()> work)
{
    auto promise = std::make_shared<QPromise<std::optional<QImage>>>();
    QFuture<std::optional<QImage>> future = promise->future();
    QMetaObject::invokeMethod(
        worker_,
        [promise, work = std::move(work)]() {
            promise->start();
            promise->addResult(work());
            promise->finish();
        },
        Qt::QueuedConnection);
    return future;
}

QFuture<std::optional<QImage>> ClipboardThumbnailDecoder::decodePayload(const QString& payloadPath, int maxPixelSize,
                                                                          std::stop_token cancellation,
                                                                          ClipboardPayloadReader readPayload)
{
    return queue([payloadPath, maxPixelSize, cancellation, readPayload]() -> std::optional<QImage> {
        if (cancellation.stop_requested())
            return std::nullopt;
        auto payload = readPayload(payloadPath);
        if (!payload || cancellation.stop_requested())
            return std::nullopt;
        return decode(*payload, maxPixelSize);
    });
}

QFuture<std::optional<QImage>> ClipboardThumbnailDecoder::decodeBytes(QByteArray data, int maxPixelSize,
                                                                        std::stop_token cancellation)
{
    return queue([data = std::move(data), maxPixelSize, cancellation]() -> std::optional<QImage> {
        if (cancellation.stop_requested())
            return std::nullopt;
        return decode(data, maxPixelSize);
    });
}

} // namespace kelmar

#include "moc_clipboard_thumbnail_decoder.cpp"
