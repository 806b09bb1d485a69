/*
 * Renders the account drawing from the resources folder into a square pixmap at the screen's pixel
 * ratio. It returns nothing when the path is missing, the size is not positive or the drawing
 * cannot be read.
 */
#include "account-views/clipboard_account_logo.h"

#include "platform/resource_locator.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace kelmar::ClipboardAccountLogo {

std::optional<QPixmap> pixmap(int size, qreal devicePixelRatio)
{
    const auto path = resourcePath(QStringLiteral("KelmarAccountLogo.svg"));
    if (!path || size <= 0)
        return std::nullopt;
    QSvgRenderer renderer(*path);
    if (!renderer.isValid())
        return std::nullopt;
    // A ratio below 1 is raised to 1, and the pixel count is rounded up: size 15 at ratio 1.25
    // gives ceil(18.75) = 19 pixels.
    const int pixels = static_cast<int>(std::ceil(size * std::max<qreal>(devicePixelRatio, 1)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    painter.end();
    QPixmap result = QPixmap::fromImage(image);
    // The ratio is recomputed as pixels over size (19/15 in that example), so the pixmap still
    // reports exactly the requested logical size.
    result.setDevicePixelRatio(static_cast<qreal>(pixels) / size);
    return result;
}

} // namespace kelmar::ClipboardAccountLogo
