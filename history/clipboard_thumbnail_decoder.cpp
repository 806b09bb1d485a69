/*
 * Runs thumbnail decoding on one thread of its own: a worker object lives on that thread, and
 * queue() posts each request to it as a queued call, so requests run one at a time in the order
 * queued. Each request finishes a shared promise whose future the caller awaits. decodePayload
 * checks cancellation first, then a kept sketch, then opens and decodes the file, storing a new
 * sketch when the picture was decoded whole.
 */
#include "history/clipboard_thumbnail_decoder.h"

#include "history/clipboard_image_reader.h"

#include <QPromise>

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
    // quit() ends the event loop only after the event it is handling, so a decode under way
    // finishes before wait() returns.
    thread_.quit();
    thread_.wait();
    // Deleting the worker discards the requests still queued for it; their promises
    // are destroyed unfinished, which ends their futures as cancelled.
    delete worker_;
}

std::optional<QImage> ClipboardThumbnailDecoder::decode(const QByteArray& data, int maxPixelSize)
{
    // A size below 1 or empty bytes is refused before any reader is built.
    if (maxPixelSize < 1 || data.isEmpty())
        return std::nullopt;
    auto image = ClipboardImageReader(data).readBounded(maxPixelSize);
    if (!image)
        return std::nullopt;
    return std::move(*image);
}

std::optional<QImage> ClipboardThumbnailDecoder::decode(const QByteArray& data, int maxPixelSize,
                                                        ClipboardPictureSketch& sketch)
{
    if (maxPixelSize < 1 || data.isEmpty())
        return std::nullopt;
    ClipboardImageReader reader(data);
    // A picture that can be read directly at a smaller size gives no sketch, and `sketch` stays as
    // the caller passed it.
    if (!reader.decodesWhole())
        return decode(data, maxPixelSize);
    auto whole = reader.readWhole();
    if (!whole)
        return std::nullopt;
    sketch = ClipboardPictureSketch::of(reader, *whole);
    QImage image = reader.boundedOfWhole(std::move(*whole), maxPixelSize);
    if (image.isNull())
        return std::nullopt;
    return image;
}

QFuture<std::optional<QImage>> ClipboardThumbnailDecoder::queue(std::function<std::optional<QImage>()> work)
{
    // The promise is held by a shared pointer so the queued lambda, kept in a copyable
    // std::function, can carry it; the future is taken before posting, so it exists whenever the
    // request runs.
    auto promise = std::make_shared<QPromise<std::optional<QImage>>>();
    QFuture<std::optional<QImage>> future = promise->future();
    QMetaObject::invokeMethod(
        worker_,
        [promise, work = std::move(work)]() {
            // A promise destroyed before finish() ends its future cancelled, which the destructor
            // relies on for requests never run.
            promise->start();
            promise->addResult(work());
            promise->finish();
        },
        Qt::QueuedConnection);
    return future;
}

QFuture<std::optional<QImage>> ClipboardThumbnailDecoder::decodePayload(const QString& payloadPath, int maxPixelSize,
                                                                          std::stop_token cancellation,
                                                                          ClipboardPayloadReader readPayload,
                                                                          ClipboardPictureSketches* sketches,
                                                                          const QUuid& id)
{
    // The stop_token is captured by value and stays tied to the caller's stop source, so a stop
    // requested after queuing is still seen here.
    return queue([payloadPath, maxPixelSize, cancellation, readPayload, sketches, id]() -> std::optional<QImage> {
        if (cancellation.stop_requested())
            return std::nullopt;
        // Looked for here, in the order requests run: the request before may have left it.
        if (sketches)
            if (const auto sketch = sketches->covering(id, maxPixelSize))
                return decode(sketch->png, maxPixelSize);
        auto payload = readPayload(payloadPath);
        // Cancellation is checked again after opening, since reading and deciphering may take
        // long; the decode itself is not interrupted.
        if (!payload || cancellation.stop_requested())
            return std::nullopt;
        if (!sketches)
            return decode(*payload, maxPixelSize);
        ClipboardPictureSketch sketch;
        auto image = decode(*payload, maxPixelSize, sketch);
        // Only a whole decode fills the sketch, so a later request whose size it serves is decoded
        // from the sketch without reopening the file.
        if (!sketch.isNull())
            sketches->insert(id, std::move(sketch));
        return image;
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
