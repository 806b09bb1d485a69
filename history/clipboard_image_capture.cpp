// Images from the clipboard: what of a change may hold its picture, gathered on the GUI
// thread for the worker that reads and converts it, and the preview naming its size.
#include "history/clipboard_capture.h"

#include "history/clipboard_content_source.h"
#include "history/clipboard_file_list.h"
#include "history/clipboard_image_sources.h"
#include "history/clipboard_png_conversion.h"
#include "platform/localized_text.h"
#include "platform/pasteboard.h"

#include <QBuffer>
#include <QImageReader>
#include <QMimeDatabase>

#include <algorithm>

namespace kelmar {
namespace {

// Whether a file type taken from a file name is an image type.
bool isImageFileType(const QMimeType& type)
{
    if (type.name().startsWith(u"image/"))
        return true;
    const QStringList ancestors = type.allAncestors();
    return std::any_of(ancestors.begin(), ancestors.end(),
                       [](const QString& ancestor) { return ancestor.startsWith(u"image/"); });
}

} // namespace

ClipboardImageSources ClipboardCapture::imageSources(ClipboardContentSource& source, const QStringList& types)
{
    ClipboardImageSources sources;
    sources.sharedPhotoFolder = ClipboardPhotoAccess::sharedPasteboardFolder();
    sources.refusal = source.pictureRefusal();
    const QMimeDatabase fileTypes;
    for (const QUrl& url : source.fileURLs()) {
        const QString path = localPathOfFileURL(url);
        if (path.isEmpty())
            continue;
        // A name whose extension says "no image" is passed over; an unknown one is tried.
        const QMimeType type = fileTypes.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
        if (!type.isDefault() && !isImageFileType(type))
            continue;
        sources.files.append(path);
    }

    const QStringList imageTypes = Pasteboard::imageTypesToRead(types);
    for (const QString& type : imageTypes) {
        std::optional<QByteArray> data = source.data(type);
        if (!data || data->isEmpty())
            continue;
        // The first data that begins as a picture is the one decoded: the types after
        // it are not asked for.
        const bool isPicture = looksLikePicture(*data);
        sources.data.emplace_back(type, std::move(*data));
        if (isPicture)
            break;
    }
    // An image object without encoded data (written by another part of this process).
    // Under X11 Qt offers that object only beside encoded types, all gathered above.
    if (imageTypes.isEmpty())
        if (std::optional<QImage> image = source.image(); image && !image->isNull())
            sources.object = std::move(*image);
    return sources;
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
