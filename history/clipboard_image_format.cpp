#include "history/clipboard_image_format.h"

#include <QImageReader>

namespace kelmar::ClipboardImageFormat {

void nameKnownFormat(QImageReader& reader, const QByteArray& bytes)
{
    static const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);
    if (!bytes.startsWith(pngSignature))
        return;
    // Named and not guessed: with guessing on, even a named format is first offered to
    // every plugin.
    reader.setFormat("png");
    reader.setAutoDetectImageFormat(false);
}

} // namespace kelmar::ClipboardImageFormat
