// Finding the picture of a clipboard change among the files it names and the data it
// offers, off the GUI thread: files are read and pictures decoded here.
#include "history/clipboard_image_sources.h"

#include "history/clipboard_png_conversion.h"
#include "platform/expected.h"
#include "platform/log_categories.h"
#include "platform/unique_fd.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>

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
