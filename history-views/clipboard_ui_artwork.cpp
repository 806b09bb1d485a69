#include "history-views/clipboard_ui_artwork.h"

#include "history/clipboard_thumbnail_decoder.h"
#include "platform/log_categories.h"
#include "platform/resource_locator.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace kelmar {

namespace ClipboardUIArtwork {

namespace {
constexpr int maximumPixels = 128;
}

std::optional<QImage> read(const QString& path)
{
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QSvgRenderer renderer(path);
        if (!renderer.isValid())
            return std::nullopt;
        QImage image(maximumPixels, maximumPixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        image.setDevicePixelRatio(2.0);
        return image;
    }
    // Read and made smaller as any picture is (in its own colours, within the decoding limit).
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<QImage> image = ClipboardThumbnailDecoder::decode(file.readAll(), maximumPixels);
    if (!image)
        return std::nullopt;
    image->setDevicePixelRatio(image->width() / 64.0);
    return image;
}

const std::optional<QImage>& image()
{
    static const std::optional<QImage> artwork = []() -> std::optional<QImage> {
        // Without it the panels show the plain clipboard symbol; a broken installation is
        // worth a line in the log.
        const auto path = resourcePath(QStringLiteral("ClipboardArtwork.svg"));
        if (!path) {
            qCWarning(lcHistoryViews) << "The artwork ClipboardArtwork.svg is missing from the application's resources.";
            return std::nullopt;
        }
        auto artwork = read(*path);
        if (!artwork)
            qCWarning(lcHistoryViews).noquote() << "The artwork" << *path << "could not be read.";
        return artwork;
    }();
    return artwork;
}

} // namespace ClipboardUIArtwork

} // namespace kelmar
