// Whether the bytes of a picture in the screenshot folder are the whole file its writer
// meant (ClipboardImageCompleteness): anyone who can write there, or a tool that stops
// half-way, decides these bytes. The input is the file's bytes.
// Properties: the check reads nothing outside the bytes, at any length (a copy of exactly
// that many bytes, so that the sanitizers see a read past its end); the picture's bytes
// lie within the bytes, and a PNG or JPEG loses its end when cut by one byte inside it,
// whatever follows it; a screenshot is made only of a picture whose end is there, and
// never of one whose stated size is beyond the decoding limit.

#include "fuzz_support.h"

#include "history/clipboard_image_completeness.h"
#include "history/clipboard_png_conversion.h"
#include "platform/image_decode_limit.h"

#include <QBuffer>
#include <QImageReader>

#include <cstring>
#include <memory>

namespace {

// The picture's length over a heap copy of exactly `size` bytes: Qt's byte arrays end with
// a zero byte and often spare room, which would hide a read just past the end.
std::optional<qsizetype> wholeLengthOfExactCopy(const uint8_t* data, size_t size)
{
    const auto copy = std::make_unique<char[]>(size);
    if (size > 0)
        std::memcpy(copy.get(), data, size);
    return kelmar::ClipboardImageCompleteness::wholeLength(QByteArrayView(copy.get(), qsizetype(size)));
}

QSize statedSizeOf(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.size();
}

} // namespace

KELMAR_FUZZ_HARNESS(image_end)
{
    using namespace kelmar;
    const std::optional<qsizetype> length = wholeLengthOfExactCopy(data, size);
    // Every shorter length is a file still being written; the last byte picks one.
    if (size > 1)
        (void)wholeLengthOfExactCopy(data, data[size - 1] % size);

    const QByteArray bytes = fuzz::inputBytes(data, size);
    if (length) {
        FUZZ_CHECK(*length >= 0 && *length <= qsizetype(size));
        const bool endsWithMarker = bytes.startsWith("\x89PNG\r\n\x1a\n") || bytes.startsWith("\xFF\xD8\xFF");
        if (endsWithMarker && *length > 0)
            FUZZ_CHECK(!wholeLengthOfExactCopy(data, size_t(*length - 1)));
    }

    const QSize stated = statedSizeOf(bytes);
    if (!ImageDecodeLimit::admits(stated)) {
        FUZZ_CHECK(!clipboardPictureOfImageData(bytes, true));
        return 0;
    }
    // Decoding a large picture takes long and finds nothing more.
    if (stated.isValid() && qint64(stated.width()) * stated.height() > 4096 * 4096)
        return 0;
    if (const auto picture = clipboardPictureOfImageData(bytes, true)) {
        FUZZ_CHECK(length.has_value());
        FUZZ_CHECK(!picture->png.isEmpty());
    }
    return 0;
}
