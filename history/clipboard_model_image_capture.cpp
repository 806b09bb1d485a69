// Images from the clipboard: image files it names and image data it offers, each
// turned into PNG bytes (a PNG kept byte for byte) with a preview naming its size.
#include "history/clipboard_model.h"

#include "history/clipboard_image_diagnostics.h"
#include "platform/localized_text.h"
#include "platform/message_format.h"
#include "platform/pasteboard.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

namespace kelmar {
namespace {

// A regular file's bytes mapped read-only for as long as it lives. Anything but a
// regular file (a folder, a pipe that would block the tick, a device) is refused.
class MappedFile final {
public:
    MappedFile() = default;
    MappedFile(MappedFile&& other) noexcept
        : address_(std::exchange(other.address_, nullptr)), size_(std::exchange(other.size_, 0))
    {
    }
    MappedFile& operator=(MappedFile&&) = delete;
    ~MappedFile()
    {
        if (address_)
            ::munmap(address_, size_);
    }

    // Maps the file; fails with the errno of the step that failed.
    static Expected<MappedFile, int> open(const QString& path)
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            return unexpected(errno);
        struct stat info {};
        int error = 0;
        MappedFile file;
        if (::fstat(fd, &info) != 0) {
            error = errno;
        } else if (S_ISDIR(info.st_mode)) {
            error = EISDIR;
        } else if (!S_ISREG(info.st_mode)) {
            error = EINVAL;
        } else if (info.st_size > 0) {
            void* address = ::mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (address == MAP_FAILED) {
                error = errno;
            } else {
                file.address_ = address;
                file.size_ = static_cast<size_t>(info.st_size);
            }
        }
        ::close(fd);
        if (error != 0)
            return unexpected(error);
        return file;
    }

    // The bytes, without a copy; valid while the file stays mapped.
    QByteArray bytes() const
    {
        return QByteArray::fromRawData(static_cast<const char*>(address_), static_cast<qsizetype>(size_));
    }

private:
    void* address_ = nullptr;
    size_t size_ = 0;
};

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

std::optional<std::pair<QImage, QByteArray>> ClipboardModel::imageFromFileURLs()
{
    const QMimeDatabase types;
    for (const QUrl& url : pasteboard_.fileURLs()) {
        const QString path = url.toLocalFile();
        // A name whose extension says "no image" is passed over; an unknown one is tried.
        const QMimeType type = types.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
        if (!type.isDefault() && !isImageFileType(type))
            continue;

        auto file = MappedFile::open(path);
        if (!file) {
            const int code = file.error();
            if ((code == EACCES || code == EPERM) && isInside(path, sharedPasteboardFolder())) {
                setNeedsIPhonePhotoAccess(true);
                setMessage(KELMAR_MESSAGE("Allow iPhone Photos to save photos copied from your iPhone."));
                if (!offeredPhotoAccessThisSession_) {
                    offeredPhotoAccessThisSession_ = true;
                    QTimer::singleShot(0, this, [this] { requestIPhonePhotoAccess(); });
                }
            }
            qCWarning(clipboardImageDiagnostics, "Clipboard file read failed; code: %d", code);
            continue;
        }

        const QByteArray bytes = file->bytes();
        const QImage image = QImage::fromData(bytes);
        if (image.isNull())
            continue;
        std::optional<QByteArray> png = clipboardPNGData(image, bytes);
        if (!png)
            continue;
        // The mapping goes with the file: keep a copy of kept original bytes.
        png->detach();
        setNeedsIPhonePhotoAccess(false);
        return std::pair{image, *png};
    }
    return std::nullopt;
}

std::optional<std::pair<QImage, QByteArray>> ClipboardModel::imageFromPasteboard()
{
    // The image types offered, PNG first, the others in the owner's order.
    QStringList imageTypes;
    for (const QString& type : pasteboard_.types()) {
        if (type == QLatin1String(PasteboardType::qtImage) || !Pasteboard::isImageType(type))
            continue;
        if (type == QLatin1String(PasteboardType::png))
            imageTypes.prepend(type);
        else
            imageTypes.append(type);
    }
    for (const QString& type : imageTypes) {
        const std::optional<QByteArray> data = pasteboard_.data(type);
        if (!data)
            continue;
        const QImage image = QImage::fromData(*data);
        if (image.isNull())
            continue;
        if (std::optional<QByteArray> png = clipboardPNGData(image, data)) {
            qCInfo(clipboardImageDiagnostics, "Decoded image data from type %s", qPrintable(type));
            return std::pair{image, *png};
        }
    }

    // An image object without encoded data (written by another part of this process).
    // Under X11 Qt offers that object only beside encoded types, all tried above.
    if (!imageTypes.isEmpty())
        return std::nullopt;
    if (const std::optional<QImage> image = pasteboard_.image()) {
        if (std::optional<QByteArray> png = clipboardPNGData(*image, std::nullopt)) {
            qCInfo(clipboardImageDiagnostics, "Decoded image through the clipboard's image object");
            return std::pair{*image, *png};
        }
    }
    return std::nullopt;
}

std::optional<QByteArray> ClipboardModel::clipboardPNGData(const QImage& image,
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
    QByteArray png;
    QBuffer target(&png);
    target.open(QIODevice::WriteOnly);
    QImageWriter writer(&target, "png");
    if (!writer.write(image) || png.isEmpty())
        return std::nullopt;
    return png;
}

QString ClipboardModel::imagePreview(const QByteArray& png)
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
