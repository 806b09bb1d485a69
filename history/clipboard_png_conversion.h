#pragma once

#include "platform/expected.h"

#include <QByteArray>
#include <QImage>

#include <optional>

namespace kelmar {

// A picture as PNG bytes, the form the history keeps; nothing when it cannot be encoded.
std::optional<QByteArray> clipboardEncodedPng(const QImage& image);

// Why encoded image data gave no picture to keep.
enum class ClipboardPictureRefusal {
    notAPicture, // no format this program reads
    tooLarge,    // its header states a size beyond the decoding limit: nothing was decoded
    damaged,     // a picture's header, but its data does not decode whole
};

// PNG bytes of encoded image data, only once the picture has decoded within the decoding
// limit (ImageDecodeLimit) and its format's end is there (ClipboardImageCompleteness): a
// header alone is no picture. A PNG is decoded at a small
// scaled size, which reads every row without holding the picture, and kept byte for byte;
// any other format is decoded and encoded as PNG. Either takes long for a large picture
// (safe on any thread, meant for a worker).
Expected<QByteArray, ClipboardPictureRefusal> clipboardPngOfImageData(const QByteArray& data);

// Whether the bytes begin as a picture this program reads (its header alone; nothing is
// decoded): data worth handing to clipboardPngOfImageData.
bool looksLikePicture(const QByteArray& data);

} // namespace kelmar
