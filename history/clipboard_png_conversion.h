#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace kelmar {

// A picture as PNG bytes, the form the history keeps; nothing when it cannot be encoded.
std::optional<QByteArray> clipboardEncodedPng(const QImage& image);

// PNG bytes of encoded image data: a PNG kept byte for byte, known by its header alone
// (nothing is decoded); any other format decoded and encoded as PNG, which takes long
// for a large picture (safe on any thread). None when the data is no image that can be read.
std::optional<QByteArray> clipboardPngOfImageData(const QByteArray& data);

} // namespace kelmar
