#include "history/clipboard_image_reader.h"

#include "history/clipboard_image_format.h"

#include <QTransform>

#include <algorithm>
#include <array>
#include <atomic>
#include <vector>

namespace kelmar {
namespace {

// The divisor by which Qt's JPEG reader has the library decode a picture smaller than it
// is (1, 2, 4 or 8), so that it stays at least as large as asked; Qt then scales it the
// rest of the way.
int jpegDivisor(const QSize& stated, const QSize& asked)
{
    const int divisor = std::min(stated.width() / std::max(asked.width(), 1), stated.height() / std::max(asked.height(), 1));
    return divisor >= 8 ? 8 : divisor >= 4 ? 4 : divisor >= 2 ? 2 : 1;
}

// The picture turned as its orientation says: mirrored or flipped first, then a quarter
// turn clockwise (as QImageReader's own transformation does).
QImage upright(QImage image, QImageIOHandler::Transformations turned)
{
    const bool mirror = turned.testFlag(QImageIOHandler::TransformationMirror);
    const bool flip = turned.testFlag(QImageIOHandler::TransformationFlip);
    if (mirror || flip)
        image = std::move(image).mirrored(mirror, flip);
    if (turned.testFlag(QImageIOHandler::TransformationRotate90))
        image = image.transformed(QTransform().rotate(90));
    return image;
}

std::atomic<int> wholeDecodes{0};

} // namespace

int ClipboardImageReader::wholeDecodeCount()
{
    return wholeDecodes.load();
}

ClipboardImageReader::ClipboardImageReader(const QByteArray& bytes) : bytes_(bytes)
{
    buffer_.setData(bytes_);
    buffer_.open(QIODevice::ReadOnly);
    reader_.setDevice(&buffer_);
    ClipboardImageFormat::nameKnownFormat(reader_, bytes_);
    layout_ = ClipboardImageLayout::of(bytes_);
    readable_ = reader_.canRead();
    if (!readable_)
        return;
    // Icon files hold pictures whose own size Qt decodes them at, whatever their directory
    // states: theirs is known only once decoded.
    static const QByteArrayList sizedByWhatTheyHold{"ico", "cur", "icns", "mng"};
    if (layout_.size.isValid())
        stated_ = layout_.size;
    else if (!sizedByWhatTheyHold.contains(reader_.format()))
        stated_ = reader_.size();
    format_ = reader_.imageFormat();
    // Puts Qt's allocation limit in force before anything is decoded.
    (void)ImageDecodeLimit::admit(reader_);
}

bool ClipboardImageReader::scalesWhileReading() const
{
    if (!stated_.isValid() || !layout_.rowsInOrder)
        return false;
    // WORKAROUND(Qt 6.4): Qt scales a PNG row by row only when it decodes it into 32-bit
    // colour; one of grey, colour indices or 16-bit channels it decodes whole and converts
    // whole before scaling.
    if (reader_.format() == "png")
        return format_ == QImage::Format_RGB32 || format_ == QImage::Format_ARGB32;
    return reader_.format() == "jpeg";
}

qint64 ClipboardImageReader::decodingBytes() const
{
    if (!stated_.isValid())
        return ImageDecodeLimit::maximumDecodingBytes; // known only once decoded: the most it may take
    return ImageDecodeLimit::bitmapBytes(stated_, format_) + layout_.decoderBytes;
}

qint64 ClipboardImageReader::decodingBytes(int maxPixelSize) const
{
    if (!scalesWhileReading())
        return decodingBytes();
    const QSize bounded = boundedPixelSize(stated_, maxPixelSize);
    qint64 bytes = ImageDecodeLimit::bitmapBytes(bounded, format_) + layout_.decoderBytes;
    if (reader_.format() == "jpeg") {
        // The library's smaller picture, which Qt then scales to the size asked.
        const int divisor = jpegDivisor(stated_, bounded);
        bytes += ImageDecodeLimit::bitmapBytes(
            QSize((stated_.width() + divisor - 1) / divisor, (stated_.height() + divisor - 1) / divisor),
            QImage::Format_RGB32);
    }
    return bytes;
}

std::optional<ClipboardPictureRefusal> ClipboardImageReader::refusal() const
{
    if (!readable_)
        return ClipboardPictureRefusal::notAPicture;
    if (!ImageDecodeLimit::admits(stated_) || decodingBytes() > ImageDecodeLimit::maximumDecodingBytes)
        return ClipboardPictureRefusal::tooLarge;
    if (!layout_.canFill)
        return ClipboardPictureRefusal::damaged;
    return std::nullopt;
}

std::optional<ClipboardPictureRefusal> ClipboardImageReader::refusal(int maxPixelSize) const
{
    if (!readable_)
        return ClipboardPictureRefusal::notAPicture;
    if (!ImageDecodeLimit::admits(stated_) || decodingBytes(maxPixelSize) > ImageDecodeLimit::maximumDecodingBytes)
        return ClipboardPictureRefusal::tooLarge;
    if (!layout_.canFill)
        return ClipboardPictureRefusal::damaged;
    return std::nullopt;
}

Expected<QImage, ClipboardPictureRefusal> ClipboardImageReader::readWhole()
{
    if (const auto refused = refusal())
        return unexpected(*refused);
    turn_.emplace(decodingBytes());
    ++wholeDecodes;
    reader_.setAutoTransform(false);
    turned_ = reader_.transformation();
    QImage image;
    if (!reader_.read(&image) || image.isNull())
        return unexpected(ClipboardPictureRefusal::damaged);
    if (!ImageDecodeLimit::admits(image.size()))
        return unexpected(ClipboardPictureRefusal::tooLarge); // a size no header stated
    return image;
}

Expected<void, ClipboardPictureRefusal> ClipboardImageReader::check()
{
    if (!scalesWhileReading()) {
        auto image = readWhole();
        if (!image)
            return unexpected(image.error());
        return {};
    }
    auto image = readBounded(checkSide);
    if (!image)
        return unexpected(image.error());
    return {};
}

Expected<QImage, ClipboardPictureRefusal> ClipboardImageReader::readBounded(int maxPixelSize)
{
    maxPixelSize = std::max(maxPixelSize, 1);
    if (const auto refused = refusal(maxPixelSize))
        return unexpected(*refused);
    turn_.emplace(decodingBytes(maxPixelSize));
    if (scalesWhileReading()) {
        // The stored size is before orientation; bounding the longer side does not depend on it.
        reader_.setAutoTransform(true);
        reader_.setScaledSize(boundedPixelSize(stated_, maxPixelSize));
        QImage image;
        if (!reader_.read(&image) || image.isNull())
            return unexpected(ClipboardPictureRefusal::damaged);
        return image;
    }
    // Decoded whole, made smaller a row at a time, and only then turned upright.
    reader_.setAutoTransform(false);
    turned_ = reader_.transformation();
    ++wholeDecodes;
    QImage image;
    if (!reader_.read(&image) || image.isNull())
        return unexpected(ClipboardPictureRefusal::damaged);
    if (!ImageDecodeLimit::admits(image.size()))
        return unexpected(ClipboardPictureRefusal::tooLarge); // a size no header stated
    image = boundedOfWhole(std::move(image), maxPixelSize);
    if (image.isNull())
        return unexpected(ClipboardPictureRefusal::damaged);
    return image;
}

QImage ClipboardImageReader::boundedOfWhole(QImage whole, int maxPixelSize) const
{
    const QSize bounded = boundedPixelSize(whole.size(), std::max(maxPixelSize, 1));
    if (whole.size() != bounded || needsOwnScaling(whole.format()))
        whole = averagedDown(whole, bounded);
    if (whole.isNull())
        return whole;
    return upright(std::move(whole), turned_);
}

QSize ClipboardImageReader::boundedPixelSize(const QSize& original, int maxPixelSize)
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

bool ClipboardImageReader::needsOwnScaling(QImage::Format format)
{
    if (format == QImage::Format_Mono || format == QImage::Format_MonoLSB || format == QImage::Format_Indexed8)
        return true;
    const QPixelFormat pixels = QImage::toPixelFormat(format);
    return pixels.bitsPerPixel() > 32 && pixels.alphaUsage() == QPixelFormat::UsesAlpha;
}

QImage ClipboardImageReader::averagedDown(const QImage& source, const QSize& size)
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
    const int* column = targetColumn.data();
    std::array<quint64, 4>* rowSums = sums.data();
    quint32* rowCounts = counts.data();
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
            quint64* sum = rowSums[column[x]].data();
            sum[0] += (pixel >> 16) & 0xFF;
            sum[1] += (pixel >> 8) & 0xFF;
            sum[2] += pixel & 0xFF;
            sum[3] += pixel >> 24;
            ++rowCounts[column[x]];
        }
    }
    writeRow(row);
    return scaled;
}

} // namespace kelmar
