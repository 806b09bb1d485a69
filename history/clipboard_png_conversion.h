#pragma once

#include "history/clipboard_image_reader.h"
#include "history/clipboard_picture_sketch.h"
#include "platform/expected.h"

#include <QByteArray>
#include <QImage>

#include <optional>

namespace kelmar {

// A picture as PNG bytes, the form the history keeps; nothing when it cannot be encoded.
std::optional<QByteArray> clipboardEncodedPng(const QImage& image);

// A picture of encoded image data as the history keeps it, from one decode.
struct ClipboardDecodedPicture final {
    // A PNG's own bytes up to its end (what follows is no part of the picture, and is not
    // kept: a motion photo's video is not the picture the user sees); any other format
    // encoded as PNG.
    QByteArray png;
    // The decoded bitmap when it was asked for and the picture is small enough to be offered
    // as one (ImageDecodeLimit::offersBitmap); null otherwise.
    QImage bitmap;
    // Made from the whole bitmap when the kept bytes are decoded whole to be made smaller,
    // so that they need not be again (ClipboardPictureSketch); null otherwise.
    ClipboardPictureSketch sketch;
};

// The picture of encoded image data, only once it has decoded within the decoding limit
// (ClipboardImageReader) and its format's end is there (ClipboardImageCompleteness): a
// header alone is no picture. A PNG is decoded at a small scaled size where Qt can read its
// rows into one (every row is read without holding the picture) and kept byte for byte up
// to its end; any other picture is decoded whole, once, and a format other than PNG
// encoded as PNG from that bitmap. Takes long for a large picture (safe on any thread,
// meant for a worker).
Expected<ClipboardDecodedPicture, ClipboardPictureRefusal> clipboardPictureOfImageData(const QByteArray& data,
                                                                                       bool withBitmap);
// Its PNG bytes alone.
Expected<QByteArray, ClipboardPictureRefusal> clipboardPngOfImageData(const QByteArray& data);
// The picture of an image object (a whole bitmap) as the history keeps it, with its sketch.
std::optional<ClipboardDecodedPicture> clipboardPictureOfBitmap(const QImage& image);

// Whether the bytes begin as a picture this program reads (its header alone; nothing is
// decoded): data worth handing to clipboardPngOfImageData.
bool looksLikePicture(const QByteArray& data);

} // namespace kelmar
