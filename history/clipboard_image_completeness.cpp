/*
 * Hands the bytes to the format layout reader; its length is the answer, none when the end is
 * missing.
 */
#include "history/clipboard_image_completeness.h"

#include "history/clipboard_image_layout.h"

namespace kelmar {

std::optional<qsizetype> ClipboardImageCompleteness::wholeLength(QByteArrayView bytes)
{
    return ClipboardImageLayout::of(bytes).length;
}

} // namespace kelmar
