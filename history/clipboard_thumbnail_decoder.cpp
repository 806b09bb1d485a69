#include "history/clipboard_thumbnail_decoder.h"

#include "history/clipboard_image_format.h"
#include "platform/image_decode_limit.h"

#include <QBuffer>
#include <QImageReader>
#include <QPromise>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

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
    // WORKAROUND(Qt 6.4): two kinds of picture come out of Qt's smooth scaling in other
    // colours. One of colour indices (a palette, or grey in fewer than 8 bits) is put back
    // on a table of its own: a two-colour picture turns into black-and-white dither. One
    // of 16-bit (or floating-point) channels with alpha loses half its alpha each time.
    // Such a picture is read at its own size (as Qt reads it to scale it anyway) and made
    // smaller here.
    const QSize stored = reader.size();
    // The stored size is before orientation; bounding the longer side does not depend on it.
    if (stored.isValid() && !needsOwnScaling(reader.imageFormat()))
        reader.setScaledSize(boundedPixelSize(stored, maxPixelSize));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    const QSize bounded = boundedPixelSize(image.size(), maxPixelSize);
    if (needsOwnScaling(image.format()))
        return averagedDown(image, bounded);
    // A format that cannot tell its size up front is bounded after decoding.
    if (image.size() != bounded)
        image = image.scaled(bounded, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

bool ClipboardThumbnailDecoder::needsOwnScaling(QImage::Format format)
{
    if (format == QImage::Format_Mono || format == QImage::Format_MonoLSB || format == QImage::Format_Indexed8)
        return true;
    const QPixelFormat pixels = QImage::toPixelFormat(format);
    return pixels.bitsPerPixel() > 32 && pixels.alphaUsage() == QPixelFormat::UsesAlpha;
}

QImage ClipboardThumbnailDecoder::averagedDown(const QImage& source, const QSize& size)
{
    const bool alpha = source.hasAlphaChannel();
    QImage scaled(size, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (scaled.isNull() || source.isNull() || size.width() > source.width() || size.height() > source.height())
        return QImage();
    const int sourceWidth = source.width();
    const int sourceHeight = source.height();
    const int width = size.width();
    const int height = size.height();
    // Each source pixel falls into one target pixel; a target pixel is the average of the
    // source pixels in it, premultiplied, so that transparent ones add no colour. The
    // source is taken a row at a time in 32-bit colour (its table's colours for indices),
    // and sums are kept for one target row: memory of a row or two.
    std::vector<int> targetColumn(static_cast<size_t>(sourceWidth), 0);
    for (int x = 0; x < sourceWidth; ++x)
        targetColumn[size_t(x)] = int(qint64(x) * width / sourceWidth);
    std::vector<std::array<quint64, 4>> sums(static_cast<size_t>(width));
    std::vector<quint32> counts(static_cast<size_t>(width), 0);
    const auto writeRow = [&](int row) {
        auto* line = reinterpret_cast<QRgb*>(scaled.scanLine(row));
        for (int x = 0; x < width; ++x) {
            std::array<quint64, 4>& sum = sums[size_t(x)];
            const quint64 count = std::max<quint64>(counts[size_t(x)], 1);
            const auto average = [&](size_t channel) { return int((sum[channel] + count / 2) / count); };
            line[x] = qRgba(average(0), average(1), average(2), alpha ? average(3) : 255);
            sum = {};
            counts[size_t(x)] = 0;
        }
    };
    int row = 0;
    for (int y = 0; y < sourceHeight; ++y) {
        const int targetRow = int(qint64(y) * height / sourceHeight);
        if (targetRow != row) {
            writeRow(row);
            row = targetRow;
        }
        // One source row, as a picture of its own over the source's memory.
        QImage sourceRow(source.constScanLine(y), sourceWidth, 1, source.bytesPerLine(), source.format());
        sourceRow.setColorTable(source.colorTable());
        const QImage converted = sourceRow.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const auto* pixels = reinterpret_cast<const QRgb*>(converted.constScanLine(0));
        for (int x = 0; x < sourceWidth; ++x) {
            const QRgb pixel = pixels[x];
            std::array<quint64, 4>& sum = sums[size_t(targetColumn[size_t(x)])];
            sum[0] += quint64(qRed(pixel));
            sum[1] += quint64(qGreen(pixel));
            sum[2] += quint64(qBlue(pixel));
            sum[3] += quint64(qAlpha(pixel));
            ++counts[size_t(targetColumn[size_t(x)])];
        }
    }
    writeRow(row);
    return scaled;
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
