// Finding the picture of a clipboard change among the files it names and the data it
// offers, off the GUI thread: files are read and pictures decoded here.
#include "history/clipboard_image_sources.h"

#include "history/clipboard_copied_file.h"
#include "platform/image_decode_limit.h"
#include "platform/log_categories.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QMimeDatabase>

#include <cerrno>
#include <set>
#include <utility>

namespace kelmar {
namespace {

bool isInsideCopiedPhotoFolder(const QString& path, const QString& folder)
{
    return !folder.isEmpty() && QDir::cleanPath(path).startsWith(QDir::cleanPath(folder) + u'/');
}

// Whether a file's name says it is a picture.
bool isNamedAsPicture(const QString& path)
{
    return QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().startsWith(u"image/");
}

// What one change may still read and decode.
class ImageSearchBudget final {
public:
    // Takes the bytes of a file about to be read; false when they do not fit.
    bool takeBytes(qint64 bytes)
    {
        if (bytes > bytesLeft_)
            return false;
        bytesLeft_ -= bytes;
        return true;
    }

    // Takes the pixels of a picture about to be decoded, as its header states them (a
    // picture whose header tells none counts as the largest); false when they do not fit.
    bool takePixels(const QByteArray& encoded)
    {
        const QSize stated = ClipboardImageReader(encoded).statedSize();
        const qint64 pixels = stated.isValid() ? qint64(stated.width()) * qint64(stated.height())
                                               : ImageDecodeLimit::maximumPixels;
        if (pixels > pixelsLeft_)
            return false;
        pixelsLeft_ -= pixels;
        return true;
    }

private:
    qint64 bytesLeft_ = ImageDecodeLimit::maximumEncodedBytes;
    qint64 pixelsLeft_ = ImageDecodeLimit::maximumPixels;
};

// Too large says more than damaged: a picture that was too large is the one told of.
void noteRefusal(ClipboardImageFound& found, ClipboardPictureRefusal refusal)
{
    if (refusal == ClipboardPictureRefusal::notAPicture)
        return;
    if (!found.refusal || refusal == ClipboardPictureRefusal::tooLarge)
        found.refusal = refusal;
}

// The picture of a picture's bytes within the budget; a refusal otherwise.
Expected<ClipboardDecodedPicture, ClipboardPictureRefusal> pictureWithin(ImageSearchBudget& budget,
                                                                         const QByteArray& bytes)
{
    if (!looksLikePicture(bytes))
        return unexpected(ClipboardPictureRefusal::notAPicture);
    if (!budget.takePixels(bytes))
        return unexpected(ClipboardPictureRefusal::tooLarge);
    return clipboardPictureOfImageData(bytes, false);
}

void takePicture(ClipboardImageFound& found, ClipboardDecodedPicture picture, ClipboardImageFound::Origin origin)
{
    found.png = std::move(picture.png);
    found.sketch = std::move(picture.sketch);
    found.origin = origin;
    found.refusal.reset();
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
    // Every picture is decoded before it is kept, a PNG too: its header alone is no picture.
    return !isEmpty();
}

ClipboardImageFound findClipboardImage(const ClipboardImageSources& sources)
{
    ClipboardImageFound found;
    found.refusal = sources.refusal;
    ImageSearchBudget budget;
    std::set<std::pair<dev_t, ino_t>> filesRead;
    for (const QString& path : sources.files) {
        auto file = openCopiedFile(path, ImageDecodeLimit::maximumEncodedBytes);
        if (!file) {
            const int code = file.error();
            if ((code == EACCES || code == EPERM) && isInsideCopiedPhotoFolder(path, sources.sharedPhotoFolder))
                found.photoAccessNotes.push_back(false);
            if (code == EFBIG && isNamedAsPicture(path))
                noteRefusal(found, ClipboardPictureRefusal::tooLarge);
            qCWarning(lcHistory, "Clipboard file read failed; code: %d", code);
            continue;
        }
        // The same file named again, under its name or another, is read once.
        if (!filesRead.emplace(file->device, file->inode).second)
            continue;
        if (!budget.takeBytes(file->size)) {
            noteRefusal(found, ClipboardPictureRefusal::tooLarge);
            qCWarning(lcHistory, "The files named by one copy are larger together than is read; the rest were passed over");
            break;
        }
        auto bytes = readRegularFile(*file);
        if (!bytes) {
            qCWarning(lcHistory, "Clipboard file read failed; code: %d", bytes.error());
            continue;
        }
        auto picture = pictureWithin(budget, *bytes);
        if (picture) {
            found.photoAccessNotes.push_back(true);
            takePicture(found, std::move(*picture), ClipboardImageFound::Origin::file);
            return found;
        }
        noteRefusal(found, picture.error());
    }

    for (const auto& [type, bytes] : sources.data) {
        auto picture = pictureWithin(budget, bytes);
        if (picture) {
            takePicture(found, std::move(*picture), ClipboardImageFound::Origin::data);
            found.dataType = type;
            return found;
        }
        // Data offered as a picture that is none is a damaged picture (a file of an unknown
        // name that is none is just another file).
        noteRefusal(found, picture.error() == ClipboardPictureRefusal::notAPicture ? ClipboardPictureRefusal::damaged
                                                                                    : picture.error());
    }

    // An image object without encoded data (written by another part of this process).
    if (sources.object && !sources.object->isNull()) {
        if (auto picture = clipboardPictureOfBitmap(*sources.object))
            takePicture(found, std::move(*picture), ClipboardImageFound::Origin::object);
    }
    return found;
}

} // namespace kelmar
