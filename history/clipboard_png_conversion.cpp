#include "history/clipboard_png_conversion.h"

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

std::optional<QByteArray> clipboardPngOfImageData(const QByteArray& data)
{
    QBuffer source;
    source.setData(data);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    reader.setDecideFormatFromContent(true);
    if (reader.format() == "png" && reader.size().isValid())
        return data;
    if (!reader.canRead() || !ImageDecodeLimit::admit(reader))
        return std::nullopt;
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return clipboardEncodedPng(image);
}

} // namespace kelmar
