#include "history/clipboard_png_conversion.h"

#include "history/clipboard_image_format.h"
#include "platform/image_decode_limit.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

namespace kelmar {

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

Expected<ClipboardDecodedPicture, ClipboardPictureRefusal> clipboardPictureOfImageData(const QByteArray& data,
                                                                                       bool withBitmap)
{
    ClipboardImageReader reader(data);
    const bool keptAsItIs = reader.format() == "png" && reader.statedSize().isValid();
    const bool wantsBitmap = withBitmap && ImageDecodeLimit::offersBitmap(reader.statedSize());
    const bool whole = !keptAsItIs || wantsBitmap;
    // Too large, or no picture, says more than cut short. A PNG that is kept as it is needs
    // only checking, which takes a small bitmap where Qt scales while reading.
    const auto refused = whole ? reader.refusal() : reader.refusal(ClipboardImageReader::checkSide);
    if (refused == ClipboardPictureRefusal::notAPicture || refused == ClipboardPictureRefusal::tooLarge)
        return unexpected(*refused);
    // Decoders are no judge of a picture cut short: Qt makes the missing part of a JPEG grey.
    const std::optional<qsizetype> length = reader.layout().length;
    if (!length)
        return unexpected(ClipboardPictureRefusal::damaged);
    // Checking a PNG that Qt cannot scale while reading decodes it whole: that bitmap then
    // gives its sketch too.
    if (!whole && !reader.decodesWhole()) {
        if (auto checked = reader.check(); !checked)
            return unexpected(checked.error());
        return ClipboardDecodedPicture{data.left(*length), {}, {}};
    }
    auto image = reader.readWhole();
    if (!image)
        return unexpected(image.error());
    ClipboardDecodedPicture picture;
    if (keptAsItIs) {
        picture.png = data.left(*length);
        picture.sketch = ClipboardPictureSketch::of(reader, *image);
    } else {
        auto png = clipboardEncodedPng(*image);
        if (!png)
            return unexpected(ClipboardPictureRefusal::damaged);
        picture.png = std::move(*png);
        picture.sketch = ClipboardPictureSketch::of(ClipboardImageReader(picture.png), *image);
    }
    if (wantsBitmap)
        picture.bitmap = std::move(*image);
    // A screenshot's picture is offered as a bitmap too: it keeps no sketch beside it.
    if (withBitmap)
        picture.sketch = {};
    return picture;
}

std::optional<ClipboardDecodedPicture> clipboardPictureOfBitmap(const QImage& image)
{
    auto png = clipboardEncodedPng(image);
    if (!png)
        return std::nullopt;
    ClipboardDecodedPicture picture{std::move(*png), {}, {}};
    picture.sketch = ClipboardPictureSketch::of(ClipboardImageReader(picture.png), image);
    return picture;
}

Expected<QByteArray, ClipboardPictureRefusal> clipboardPngOfImageData(const QByteArray& data)
{
    auto picture = clipboardPictureOfImageData(data, false);
    if (!picture)
        return unexpected(picture.error());
    return std::move(picture->png);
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
