/*
 * Draws through a pixmap kept in QPixmapCache, keyed by the caller's key, the whole-pixel size,
 * the offset within a pixel and the device pixel ratio. It draws straight onto the painter when
 * there is no device, the transform does more than translate, the area is empty or a side exceeds
 * 4096.
 */
#include "appearance/clipboard_paint_cache.h"

#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include <cmath>

namespace kelmar {

void paintClipboardCached(QPainter& painter, const QRectF& area, const QString& key,
                          const std::function<void(QPainter&, const QRectF&)>& draw)
{
    const QPaintDevice* device = painter.device();
    if (!device || painter.combinedTransform().type() > QTransform::TxTranslate || area.isEmpty()
        || area.width() > 4096 || area.height() > 4096) {
        draw(painter, area);
        return;
    }
    const qreal ratio = device->devicePixelRatioF();
    // Widens the area to whole pixels and keeps the fraction apart: an area at (10.25, 4.5) sized
    // 20×8 gives outer (10, 4) sized 21×9 and within (0.25, 0.5).
    const QRect outer = area.toAlignedRect();
    const QPointF within = area.topLeft() - QPointF(outer.topLeft());
    const QString fullKey = QStringLiteral("%1@%2x%3+%4+%5*%6")
                                .arg(key)
                                .arg(outer.width())
                                .arg(outer.height())
                                .arg(within.x())
                                .arg(within.y())
                                .arg(ratio);
    QPixmap picture;
    if (!QPixmapCache::find(fullKey, &picture)) {
        // Rounded up, so at ratio 1.25 a width of 21 needs 26.25 pixels and gets 27.
        picture = QPixmap(QSize(static_cast<int>(std::ceil(outer.width() * ratio)),
                                static_cast<int>(std::ceil(outer.height() * ratio))));
        picture.setDevicePixelRatio(ratio);
        // Starts transparent, so corners the drawing leaves untouched let the background show.
        picture.fill(Qt::transparent);
        QPainter onPicture(&picture);
        draw(onPicture, QRectF(within, area.size()));
        onPicture.end();
        QPixmapCache::insert(fullKey, picture);
    }
    // Drawn at the whole-pixel corner, since the fractional offset is already inside the picture.
    painter.drawPixmap(outer.topLeft(), picture);
}

} // namespace kelmar
