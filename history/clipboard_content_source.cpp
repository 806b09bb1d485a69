#include "history/clipboard_content_source.h"

#include "history/clipboard_capture.h"
#include "history/clipboard_file_list.h"
#include "history/html_plain_text.h"
#include "platform/pasteboard.h"

namespace kelmar {

QStringList PasteboardContentSource::types()
{
    return pasteboard_.types();
}

std::optional<QByteArray> PasteboardContentSource::data(const QString& type)
{
    return pasteboard_.data(type);
}

std::optional<QString> PasteboardContentSource::string()
{
    if (std::optional<QString> text = pasteboard_.string())
        return text;
    // A copy offered as HTML alone (browsers and office programs do so) is kept as the
    // text the HTML shows; one a character longer than is kept arrives so, to be cut.
    if (const std::optional<QByteArray> html = pasteboard_.data(QString::fromLatin1(PasteboardType::html)))
        return htmlPlainText(*html, ClipboardCapture::maximumTextLength + 1);
    return std::nullopt;
}

QList<QUrl> PasteboardContentSource::fileURLs()
{
    return pasteboard_.fileURLs();
}

std::optional<QImage> PasteboardContentSource::image()
{
    return pasteboard_.image();
}

std::optional<QByteArray> ClipboardOfferSource::data(const QString& type)
{
    const auto found = offer_.data.find(type);
    if (found == offer_.data.end() || found->second.isEmpty())
        return std::nullopt;
    return found->second;
}

QList<QUrl> ClipboardOfferSource::fileURLs()
{
    const auto found = offer_.data.find(QString::fromLatin1(PasteboardType::uriList));
    if (found == offer_.data.end())
        return {};
    return localFilesOfUriList(found->second);
}

} // namespace kelmar
