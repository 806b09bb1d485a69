// Images from the clipboard: image files it names and image data it offers, each
// turned into PNG bytes (a PNG kept byte for byte) with a preview naming its size.
#include "history/clipboard_capture.h"

#include "history/clipboard_content_source.h"
#include "history/clipboard_model.h"
#include "history/clipboard_png_conversion.h"
#include "platform/expected.h"
#include "platform/log_categories.h"
#include "platform/localized_text.h"
#include "platform/pasteboard.h"
#include "platform/unique_fd.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QMimeDatabase>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmar {
namespace {

// Image files named on the clipboard larger than this are passed over.
constexpr qint64 copiedImageFileLimit = qint64(256) * 1024 * 1024;
// Reads a copied file's bytes with pread, up to the limit. The file may belong to
// anyone, who may shorten it meanwhile: it is never mapped, so that cannot crash us.
// Anything but a regular file (a folder, a pipe that would block, a device) is refused;
// fails with the errno of the step that failed (EFBIG beyond the limit).
Expected<QByteArray, int> readCopiedFile(const QString& path, qint64 limit)
{
    const UniqueFd file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.isValid())
        return unexpected(errno);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        return unexpected(errno);
    if (S_ISDIR(info.st_mode))
        return unexpected(EISDIR);
    if (!S_ISREG(info.st_mode))
        return unexpected(EINVAL);
    if (info.st_size > limit)
        return unexpected(EFBIG);
    QByteArray bytes(static_cast<qsizetype>(info.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t read = ::pread(file.get(), bytes.data() + got, static_cast<size_t>(bytes.size() - got), got);
        if (read < 0) {
            if (errno == EINTR)
                continue;
            return unexpected(errno);
        }
        if (read == 0)
            break; // shortened meanwhile: what is there is all there is
        got += read;
    }
    bytes.truncate(got);
    return bytes;
}

// Whether a file type taken from a file name is an image type.
bool isImageFileType(const QMimeType& type)
{
    if (type.name().startsWith(u"image/"))
        return true;
    const QStringList ancestors = type.allAncestors();
    return std::any_of(ancestors.begin(), ancestors.end(),
                       [](const QString& ancestor) { return ancestor.startsWith(u"image/"); });
}

bool isInside(const QString& path, const QString& folder)
{
    return QDir::cleanPath(path).startsWith(QDir::cleanPath(folder) + u'/');
}

} // namespace

std::optional<QByteArray> ClipboardCapture::imageFromFileURLs(ClipboardContentSource& source)
{
    const QMimeDatabase types;
    for (const QUrl& url : source.fileURLs()) {
        const QString path = url.toLocalFile();
        // A name whose extension says "no image" is passed over; an unknown one is tried.
        const QMimeType type = types.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
        if (!type.isDefault() && !isImageFileType(type))
            continue;

        auto bytes = readCopiedFile(path, copiedImageFileLimit);
        if (!bytes) {
            const int code = bytes.error();
            if ((code == EACCES || code == EPERM) && isInside(path, sharedPasteboardFolder()))
                model_.noteIPhonePhotoAccess(false);
            qCWarning(lcHistory, "Clipboard file read failed; code: %d", code);
            continue;
        }

        std::optional<QByteArray> png = clipboardPngOfImageData(*bytes);
        if (!png)
            continue;
        model_.noteIPhonePhotoAccess(true);
        return png;
    }
    return std::nullopt;
}

std::optional<QByteArray> ClipboardCapture::imageFromPasteboard(ClipboardContentSource& source)
{
    // The image types offered, PNG first, the others in the owner's order.
    QStringList imageTypes;
    for (const QString& type : source.types()) {
        if (type == QLatin1String(PasteboardType::qtImage) || !Pasteboard::isImageType(type))
            continue;
        if (type == QLatin1String(PasteboardType::png))
            imageTypes.prepend(type);
        else
            imageTypes.append(type);
    }
    for (const QString& type : imageTypes) {
        const std::optional<QByteArray> data = source.data(type);
        if (!data)
            continue;
        if (std::optional<QByteArray> png = clipboardPngOfImageData(*data)) {
            qCInfo(lcHistory, "Decoded image data from type %s", qPrintable(type));
            return png;
        }
    }

    // An image object without encoded data (written by another part of this process).
    // Under X11 Qt offers that object only beside encoded types, all tried above.
    if (!imageTypes.isEmpty())
        return std::nullopt;
    if (const std::optional<QImage> image = source.image()) {
        if (std::optional<QByteArray> png = clipboardPNGData(*image, std::nullopt)) {
            qCInfo(lcHistory, "Decoded image through the clipboard's image object");
            return png;
        }
    }
    return std::nullopt;
}

std::optional<QByteArray> ClipboardCapture::clipboardPNGData(const QImage& image,
                                                           const std::optional<QByteArray>& originalData)
{
    if (originalData) {
        QByteArray original = *originalData;
        QBuffer source(&original);
        source.open(QIODevice::ReadOnly);
        QImageReader reader(&source);
        reader.setDecideFormatFromContent(true);
        if (reader.format() == "png" && reader.size().isValid())
            return *originalData;
    }
    if (image.isNull())
        return std::nullopt;
    return clipboardEncodedPng(image);
}

QString ClipboardCapture::imagePreview(const QByteArray& png)
{
    QByteArray bytes = png;
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    const QSize size = reader.size();
    if (!size.isValid())
        return KELMAR_TEXT("Copied image");
    // Stored as the record's preview; the caption is translated where it is shown.
    return KELMAR_AS_IS("Copied image \u2022 %1 \u00D7 %2").arg(size.width()).arg(size.height());
}

} // namespace kelmar
