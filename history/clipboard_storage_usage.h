#pragma once

#include "history/clipboard_kind.h"

#include <QtGlobal>

namespace kelmar {

// Sizes on disk of the sealed history files, by what they hold.
struct ClipboardStorageUsage final {
    qint64 textBytes = 0;     // payload files of text items
    qint64 richTextBytes = 0; // payload files of rich-text items
    qint64 imageBytes = 0;    // payload files of image items
    qint64 indexBytes = 0;    // the sealed history.json
    qint64 otherBytes = 0;    // files of items this version cannot read (in the total only)

    // Counts a payload file in its group.
    void add(ClipboardStorageGroup group, qint64 bytes)
    {
        switch (group) {
        case ClipboardStorageGroup::text: textBytes += bytes; break;
        case ClipboardStorageGroup::richText: richTextBytes += bytes; break;
        case ClipboardStorageGroup::images: imageBytes += bytes; break;
        case ClipboardStorageGroup::other: otherBytes += bytes; break;
        }
    }

    // The bytes counted in a group.
    qint64 bytes(ClipboardStorageGroup group) const
    {
        switch (group) {
        case ClipboardStorageGroup::text: return textBytes;
        case ClipboardStorageGroup::richText: return richTextBytes;
        case ClipboardStorageGroup::images: return imageBytes;
        case ClipboardStorageGroup::other: return otherBytes;
        }
        return otherBytes;
    }

    bool operator==(const ClipboardStorageUsage&) const = default;
};

} // namespace kelmar
