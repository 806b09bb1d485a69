#pragma once

#include <QByteArrayView>

#include <optional>

namespace kelmar {

// Whether the bytes of an image file are the whole picture its writer meant, for files
// that may still be being written (a screenshot tool saving slowly, or in two goes).
// Decoders are no judge on their own: Qt hands back a truncated JPEG as a picture whose
// missing part is grey, with only a log line.
struct ClipboardImageCompleteness final {
    // How many of the bytes are the picture, when its format's end is there
    // (ClipboardImageLayout::length): PNG its IEND chunk, JPEG its end-of-image marker after
    // its scans, WebP and BMP the length their headers give, TIFF its first directory with
    // the values and the strips or tiles it points to inside the bytes. Bytes after that end
    // are no part of the picture. Bytes of any other format are taken whole: decoding judges
    // them. None when the end is missing.
    static std::optional<qsizetype> wholeLength(QByteArrayView bytes);
    static bool hasEnd(QByteArrayView bytes) { return wholeLength(bytes).has_value(); }
};

} // namespace kelmar
