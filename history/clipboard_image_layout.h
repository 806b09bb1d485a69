#pragma once

#include <QByteArrayView>
#include <QSize>
#include <QtGlobal>

#include <optional>

namespace kelmar {

// What the bytes of an encoded picture tell of it before anything is decoded, read within
// the bytes (anyone may have written them): where the picture ends, whether its data can
// make the pixels its header states, and what its decoder needs to read it.
struct ClipboardImageLayout final {
    // How many of the bytes are the picture, up to its format's end: PNG its IEND chunk, JPEG
    // the end-of-image marker after its scans, WebP and BMP the length their headers give,
    // TIFF all of them once its first directory, the values it keeps elsewhere and every
    // strip or tile it points to lie inside. What follows is no part of the picture (a
    // phone's motion photo is a JPEG with a video after its end). All the bytes for any other
    // format (its decoder judges them). None when the end is not there: the picture is cut
    // short, or still being written.
    std::optional<qsizetype> length;
    // False when the data is too short for the pixels the header states, whatever it holds:
    // decoders make the missing part up (Qt paints a GIF's background, a JPEG's grey). A GIF
    // of n bytes makes at most (4n + 1) × 4096 pixels of its screen (each code of two bits or
    // more stands for at most 4096), a JPEG coded with Huffman tables spends a bit at least on each
    // block of 8 × 8 samples, and a BMP of uncompressed rows holds them all.
    bool canFill = true;
    // Whether the decoder meets the rows once each, top to bottom, so that Qt can make them
    // smaller as they come: a PNG without interlacing and a JPEG of one scan. An interlaced PNG
    // or a JPEG of several scans (progressive) is decoded whole first.
    bool rowsInOrder = true;
    // The size Qt makes the picture, where its header says it and Qt's reader states another:
    // a GIF's logical screen, a side of which that is 0 takes the first frame's extent (Qt's
    // reader may state the first frame's size instead). Invalid elsewhere.
    QSize size;
    // Memory the decoder's library holds beside the picture's bitmap while decoding it, in
    // bytes: a JPEG of several scans keeps every block's coefficients, a TIFF its largest strip
    // or tile uncompressed, a lossless or extended WebP the pixels of its canvas.
    qint64 decoderBytes = 0;

    static ClipboardImageLayout of(QByteArrayView bytes);
};

} // namespace kelmar
