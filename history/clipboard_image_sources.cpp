// Finding the picture of a clipboard change among the files it names and the data it
// offers, off the GUI thread: files are read and pictures decoded here.
#include "history/clipboard_image_sources.h"

#include "history/clipboard_copied_file.h"
#include "history/clipboard_png_conversion.h"
#include "platform/log_categories.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>

#include <cerrno>

namespace kelmar {
namespace {

// Image files named on the clipboard larger than this are passed over.
constexpr qint64 copiedImageFileLimit = qint64(256) * 1024 * 1024;

bool isInsideCopiedPhotoFolder(const QString& path, const QString& folder)
{
    return !folder.isEmpty() && QDir::cleanPath(path).startsWith(QDir::cleanPath(folder) + u'/');
}

} // namespace

bool isReadablePng(const QByteArray& bytes)
{
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    reader.setDecideFormatFromContent(true);
    return reader.format() == "png" && reader.size().isValid();
}

bool ClipboardImageSources::needsConversion() const
{
    if (!files.isEmpty())
        return true;
    if (!data.empty())
        return !isReadablePng(data.front().second);
    return object.has_value();
}

ClipboardImageFound findClipboardImage(const ClipboardImageSources& sources)
{
    ClipboardImageFound found;
    for (const QString& path : sources.files) {
        auto bytes = readCopiedFile(path, copiedImageFileLimit);
        if (!bytes) {
            const int code = bytes.error();
            if ((code == EACCES || code == EPERM) && isInsideCopiedPhotoFolder(path, sources.sharedPhotoFolder))
                found.photoAccessNotes.push_back(false);
            qCWarning(lcHistory, "Clipboard file read failed; code: %d", code);
            continue;
        }
        if (std::optional<QByteArray> png = clipboardPngOfImageData(*bytes)) {
            found.photoAccessNotes.push_back(true);
            found.png = std::move(png);
            found.origin = ClipboardImageFound::Origin::file;
            return found;
        }
    }

    for (const auto& [type, bytes] : sources.data) {
        if (std::optional<QByteArray> png = clipboardPngOfImageData(bytes)) {
            found.png = std::move(png);
            found.origin = ClipboardImageFound::Origin::data;
            found.dataType = type;
            return found;
        }
    }

    // An image object without encoded data (written by another part of this process).
    if (sources.object && !sources.object->isNull()) {
        if (std::optional<QByteArray> png = clipboardEncodedPng(*sources.object)) {
            found.png = std::move(png);
            found.origin = ClipboardImageFound::Origin::object;
        }
    }
    return found;
}

} // namespace kelmar
