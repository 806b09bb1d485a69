#pragma once

#include <QByteArray>

class QImageReader;

namespace kelmar::ClipboardImageFormat {

// Tells the reader the format of a picture Qt decodes itself (PNG, what the history
// stores) when the bytes begin with its signature, and not to guess. A guessing reader
// asks every image plugin whether it can read the bytes, and each plugin asked is loaded
// with its libraries: about 0.7 MiB of memory for the first thumbnail a list shows.
// Anything else is still recognised by its content.
void nameKnownFormat(QImageReader& reader, const QByteArray& bytes);

} // namespace kelmar::ClipboardImageFormat
