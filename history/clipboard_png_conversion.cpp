#include "history/clipboard_png_conversion.h"

#include "history/clipboard_image_completeness.h"
#include "history/clipboard_image_format.h"
#include "platform/image_decode_limit.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>

namespace kelmar {
namespace {

// The longer side of the bitmap a PNG is decoded into to check it: every row is read
// and checked, and scaled into a bitmap of this size as it comes.
constexpr int pngCheckSide = 64;

} // namespace

std::optional<QByteArray> clipboardEncodedPng(const QImage& image)
{
    QByteArray png;
    QBuffer target(&png);
    target.open(QIODevice::WriteOnly);
    QImageWriter writer(&target, "png");
    if (!writer.write(image) || png.isEmpty())
        return std::nullopt;
    return png;
}

Expected<QByteArray, ClipboardPictureRefusal> clipboardPngOfImageData(const QByteArray& data)
{
    QBuffer source;
    source.setData(data);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    ClipboardImageFormat::nameKnownFormat(reader, data);
    if (!reader.canRead())
        return unexpected(ClipboardPictureRefusal::notAPicture);
    if (!ImageDecodeLimit::admit(reader))
        return unexpected(ClipboardPictureRefusal::tooLarge);
    // Decoders are no judge of a picture cut short: Qt makes the missing part of a JPEG grey.
    if (!ClipboardImageCompleteness::hasEnd(data))
        return unexpected(ClipboardPictureRefusal::damaged);
    const QSize stated = reader.size();
    const bool isPng = reader.format() == "png";
    if (isPng && stated.isValid()) {
        // PNG without interlacing decodes row by row into the scaled bitmap; an
        // interlaced one needs its whole bitmap first, within the allocation limit.
        const int longer = std::max(stated.width(), stated.height());
        if (longer > pngCheckSide)
            reader.setScaledSize(QSize(std::max(1, int(qint64(stated.width()) * pngCheckSide / longer)),
                                       std::max(1, int(qint64(stated.height()) * pngCheckSide / longer))));
    }
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return unexpected(ClipboardPictureRefusal::damaged);
    if (isPng && stated.isValid())
        return data;
    auto png = clipboardEncodedPng(image);
    if (!png)
        return unexpected(ClipboardPictureRefusal::damaged);
    return std::move(*png);
}

bool looksLikePicture(const QByteArray& data)
{
    QBuffer source;
    source.setData(data);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    ClipboardImageFormat::nameKnownFormat(reader, data);
    return reader.canRead();
}

} // namespace kelmar
