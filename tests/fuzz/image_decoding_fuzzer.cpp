// Pictures from outside the program: copied to the clipboard (capture), found in the
// screenshot folder, kept in the history (thumbnails and previews) or in a Drive backup
// (its thumbnails and photo previews decode the same way). The input is one byte choosing
// the size asked for, then the picture's bytes.
// Properties: a thumbnail or preview is never larger than asked for; the capture's PNG is
// one a reader takes, a PNG copied is kept byte for byte, nothing is made of a picture
// beyond the decoding limit or cut short, and a refusal says why truly; the capture's
// caption always says something.

#include "fuzz_support.h"

#include "history/clipboard_capture.h"
#include "history/clipboard_image_completeness.h"
#include "history/clipboard_image_reader.h"
#include "history/clipboard_image_sources.h"
#include "history/clipboard_png_conversion.h"
#include "history/clipboard_thumbnail_decoder.h"
#include "platform/image_decode_limit.h"

#include <QBuffer>
#include <QImageReader>

namespace {

QSize statedPictureSize(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.size();
}

} // namespace

KELMAR_FUZZ_HARNESS(image_decoding)
{
    using namespace kelmar;
    if (size < 1)
        return 0;
    // 144 is a backed-up photo's thumbnail, 64 and 128 the history's rows.
    const int maxPixelSize = 1 + data[0] % 160;
    const QByteArray bytes = fuzz::inputBytes(data + 1, size - 1);

    if (const auto image = ClipboardThumbnailDecoder::decode(bytes, maxPixelSize)) {
        FUZZ_CHECK(!image->isNull());
        FUZZ_CHECK(std::max(image->width(), image->height()) <= maxPixelSize);
        FUZZ_CHECK(ImageDecodeLimit::admits(statedPictureSize(bytes)));
    }

    const bool copiedPng = isReadablePng(bytes);
    const auto png = clipboardPngOfImageData(bytes);
    const ClipboardImageReader reader(bytes);
    if (png) {
        // Kept only once it decoded, within the limit and whole: a header is no picture.
        FUZZ_CHECK(isReadablePng(*png));
        FUZZ_CHECK(ImageDecodeLimit::admits(statedPictureSize(bytes)));
        const auto length = ClipboardImageCompleteness::wholeLength(bytes);
        FUZZ_CHECK(length.has_value());
        FUZZ_CHECK(reader.layout().canFill);
        // A PNG is kept byte for byte, up to its end.
        if (copiedPng)
            FUZZ_CHECK(*png == bytes.left(*length));
    } else if (png.error() == ClipboardPictureRefusal::notAPicture) {
        FUZZ_CHECK(!looksLikePicture(bytes));
    } else if (png.error() == ClipboardPictureRefusal::tooLarge) {
        // Beyond the limit in pixels, or in the memory decoding it takes.
        FUZZ_CHECK(!ImageDecodeLimit::admits(statedPictureSize(bytes)) ||
                   reader.decodingBytes() > ImageDecodeLimit::maximumDecodingBytes ||
                   reader.decodingBytes(64) > ImageDecodeLimit::maximumDecodingBytes);
    }
    FUZZ_CHECK(!ClipboardCapture::imagePreview(bytes).isEmpty());
    return 0;
}
