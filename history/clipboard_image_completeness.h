#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>

#include <optional>

namespace kelmar {

// Whether the bytes of an image file are the whole picture its writer meant, for files
// that may still be being written (a screenshot tool saving slowly, or in two goes).
// Decoders are no judge on their own: Qt hands back a truncated JPEG as a picture whose
// missing part is grey, with only a log line.
struct ClipboardImageCompleteness final {
    // True when the format's end is where the bytes end: PNG its IEND chunk, JPEG its
    // end-of-image marker (zero bytes after it allowed), WebP and BMP the length their
    // headers give, TIFF its first directory with the values and the strips or tiles it
    // points to inside the bytes. Bytes of any other format pass: decoding judges them.
    static bool hasEnd(QByteArrayView bytes);
    // The picture, when the bytes have their end and decode without an error; none
    // otherwise.
    static std::optional<QImage> decodeWhole(const QByteArray& bytes);
};

} // namespace kelmar
