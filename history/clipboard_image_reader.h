#pragma once

#include "history/clipboard_image_layout.h"
#include "platform/expected.h"
#include "platform/image_decode_limit.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QSize>

#include <optional>

namespace kelmar {

// Why encoded image data gave no picture.
enum class ClipboardPictureRefusal {
    notAPicture, // no format this program reads
    tooLarge,    // its header states a size, or decoding it takes memory, beyond the decoding limit: nothing was decoded
    damaged,     // a picture's header, but its data does not decode whole
};

// Decodes the picture of encoded bytes, the one way every picture is decoded (what is
// copied, screenshots, the history's thumbnails and previews, a backup's photos): within
// the decoding limit (ImageDecodeLimit), in the memory of one whole bitmap at most, in the
// process's turn for it (ImageDecodeLimit::DecodingTurn).
//
// Qt decodes some pictures straight into a smaller bitmap, a row at a time: a PNG without
// interlacing in 8-bit colour, and a JPEG of one scan. Any other it decodes whole first and
// then makes smaller as a whole, which first converts the whole bitmap to another pixel
// format: twice its memory. Such a picture is decoded whole here, once, and made smaller a
// row at a time. What a picture's decoding takes is known from its header and layout before
// anything is decoded (the bitmap in the pixel format Qt decodes it into, and what the
// format's library holds beside it); beyond the limit, or with data too short for the
// size it states, it is refused at once.
//
// Safe on any thread; a large picture takes long, and may wait for its turn: not for the
// GUI thread.
class ClipboardImageReader final {
public:
    explicit ClipboardImageReader(const QByteArray& bytes);
    ClipboardImageReader(const ClipboardImageReader&) = delete;
    ClipboardImageReader& operator=(const ClipboardImageReader&) = delete;

    // The format Qt reads the bytes as ("png", "jpeg" …); empty for no picture.
    QByteArray format() const { return readable_ ? reader_.format() : QByteArray(); }
    // The size the picture is decoded at, as its header states it; invalid when it states
    // none that holds (an icon file's directory, which Qt does not go by).
    QSize statedSize() const { return stated_; }
    const ClipboardImageLayout& layout() const { return layout_; }
    // The memory decoding the picture takes at most, in bytes: whole, or made no larger than
    // maxPixelSize on its longer side.
    qint64 decodingBytes() const;
    qint64 decodingBytes(int maxPixelSize) const;

    // Why the picture is not decoded whole, known before decoding: no picture, too large (its
    // stated size, or the memory decoding it whole takes), damaged (its data cannot fill
    // it). None when it may be decoded.
    std::optional<ClipboardPictureRefusal> refusal() const;
    // The same for a picture made no larger than maxPixelSize.
    std::optional<ClipboardPictureRefusal> refusal(int maxPixelSize) const;

    // The whole bitmap, in the pixel format Qt decodes it into (no orientation applied). The
    // process's turn for its memory is held as long as this reader lives: keep the reader
    // while the bitmap is used.
    Expected<QImage, ClipboardPictureRefusal> readWhole();
    // Whether the picture decodes without an error, every row of it, keeping nothing: read
    // into a bitmap of checkSide pixels where Qt scales while reading, else whole. Its
    // refusal before decoding is refusal(checkSide).
    static constexpr int checkSide = 64;
    Expected<void, ClipboardPictureRefusal> check();
    // The picture no larger than maxPixelSize on its longer side (at least 1), turned upright
    // by its own orientation (EXIF), in 8-bit colour that Qt scales faithfully (never a
    // format for which needsOwnScaling is true).
    Expected<QImage, ClipboardPictureRefusal> readBounded(int maxPixelSize);

    // The size of a picture bounded so that its longer side is at most maxPixelSize,
    // aspect ratio kept; a smaller picture keeps its size. Empty when nothing fits.
    static QSize boundedPixelSize(const QSize& original, int maxPixelSize);
    // Whether Qt's own smooth scaling changes the colours of a picture in this pixel
    // format: colour indices (Mono, MonoLSB, Indexed8), and channels of more than 8 bits
    // with alpha.
    static bool needsOwnScaling(QImage::Format format);
    // The picture at `size` (no larger than it), in 32-bit colour: each pixel the average
    // of the source pixels it covers, in the source's own colours. Takes a row of the
    // source at a time, whatever its pixel format.
    static QImage averagedDown(const QImage& source, const QSize& size);

    // Whether Qt decodes this picture whole before it can make it smaller.
    bool decodesWhole() const { return !scalesWhileReading(); }
    // What readBounded gives, made from the whole bitmap readWhole gave for these bytes.
    QImage boundedOfWhole(QImage whole, int maxPixelSize) const;
    // How many pictures this process has decoded whole so far (readWhole, and readBounded
    // where Qt cannot scale while reading): each costs the memory of the whole bitmap.
    static int wholeDecodeCount();

private:
    // Whether Qt reads this picture straight into a smaller bitmap, a row at a time.
    bool scalesWhileReading() const;

    QByteArray bytes_;
    QBuffer buffer_;
    QImageReader reader_;
    ClipboardImageLayout layout_;
    QSize stated_;
    QImage::Format format_ = QImage::Format_Invalid;
    // The picture's own orientation, which readWhole does not apply (known once it is read).
    QImageIOHandler::Transformations turned_ = QImageIOHandler::TransformationNone;
    bool readable_ = false;
    std::optional<ImageDecodeLimit::DecodingTurn> turn_;
};

} // namespace kelmar
