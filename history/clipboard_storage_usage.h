#pragma once

#include <QtGlobal>

namespace kelmar {

// Sizes on disk of the sealed history files, by what they hold.
struct ClipboardStorageUsage final {
    qint64 textBytes = 0;     // payload files of text items
    qint64 richTextBytes = 0; // payload files of rich-text items
    qint64 imageBytes = 0;    // payload files of image items
    qint64 indexBytes = 0;    // the sealed history.json

    bool operator==(const ClipboardStorageUsage&) const = default;
};

} // namespace kelmar
