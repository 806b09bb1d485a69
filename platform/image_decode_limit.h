#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QtGlobal>

class QImageReader;

namespace kelmar::ImageDecodeLimit {

// How large a picture this program decodes, whatever it decodes it for (capture,
// screenshots, history thumbnails and previews, backed-up photos): one rule, since the
// pictures come from anyone (a web page, a clipboard owner, a backup on a server).
//
// A picture whose stated size is beyond maximumPixels is refused before any decoding:
// even decoded a row at a time and scaled down, its rows would take long to go through.
// 128 Mi pixels holds 16384 × 8192 (two 8K screens side by side, a 100-megapixel photo).
inline constexpr qint64 maximumPixels = qint64(128) * 1024 * 1024;
// Qt refuses to make any decoded bitmap larger than this, one setting for the whole
// process: a picture of maximumPixels at 4 bytes a pixel. Formats Qt decodes straight
// into a scaled bitmap (PNG without interlacing, JPEG) need far less for a thumbnail.
inline constexpr int allocationLimitMiB = int(maximumPixels * 4 / (1024 * 1024));
// The most memory one decode may take, all it holds together: the picture's bitmap in the
// pixel format Qt decodes it into (8 bytes a pixel for 16-bit channels) and what the
// format's library keeps beside it. The same as the allocation limit.
inline constexpr qint64 maximumDecodingBytes = qint64(allocationLimitMiB) * 1024 * 1024;
// Decodes of at most this much memory go on at once on any thread (the program's own
// artwork is decoded on the GUI thread); larger ones take turns (DecodingTurn).
inline constexpr qint64 decodingBytesWithoutTurn = qint64(16) * 1024 * 1024;
// The most bytes of one encoded picture that are read, from a file or from the clipboard,
// and the most read for one copy altogether: a picture within maximumPixels needs less in
// any format this program reads, but for an uncompressed one of 16-bit channels.
inline constexpr qint64 maximumEncodedBytes = qint64(256) * 1024 * 1024;
// A picture this program puts on the clipboard is offered as a bitmap besides its PNG (an
// uncompressed TIFF, and the formats Qt makes of its decoded image when asked) only up to
// this many pixels: those are held uncompressed as long as the clipboard is ours. 16 Mi
// pixels holds a 5K screen (64 MiB as a bitmap).
inline constexpr qint64 maximumOfferedBitmapPixels = qint64(16) * 1024 * 1024;

// Whether a picture of this stated size may be decoded; an unknown (invalid) size may
// be, the allocation limit then holds it.
bool admits(const QSize& statedSize);

// The bytes of a bitmap of this size in this pixel format, as QImage lays it out; 0 for
// an invalid size, and 4 bytes a pixel for an unknown format.
qint64 bitmapBytes(const QSize& size, QImage::Format format);

// A decode's turn at the process's decoding memory (maximumDecodingBytes), held while it
// lives: decodes on several threads (capture, screenshots, thumbnails, the bitmap offered
// on the clipboard) hold their whole bitmaps one after another, so that the program never
// holds more than the limit at once. Waits, on the thread that makes it, while the turns of
// other threads leave too little room; a decode of at most decodingBytesWithoutTurn never
// waits. A decode takes one turn at a time, of at most maximumDecodingBytes.
class DecodingTurn final {
public:
    explicit DecodingTurn(qint64 bytes);
    ~DecodingTurn();
    DecodingTurn(const DecodingTurn&) = delete;
    DecodingTurn& operator=(const DecodingTurn&) = delete;

    // The bytes the turns held now take, and how many wait for room: for tests.
    static qint64 heldBytes();
    static int waitingTurns();

private:
    qint64 bytes_;
};

// Whether a picture of this size is also offered as a bitmap (maximumOfferedBitmapPixels).
bool offersBitmap(const QSize& size);

// Whether the picture of these encoded bytes may be decoded, from the size its header
// states (nothing is decoded: cheap on any thread).
bool admitsEncoded(const QByteArray& bytes);

// Sets the allocation limit for the process (once) and tells whether the reader's
// picture may be decoded: false when its header states a size beyond maximumPixels.
// Call it before reading; safe from any thread.
bool admit(QImageReader& reader);

} // namespace kelmar::ImageDecodeLimit
