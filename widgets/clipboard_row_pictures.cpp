/*
 * Caches one pixmap per record id in a QCache whose cost is kibibytes. draw reuses a kept pixmap
 * only when its pixel size, ratio and look digest all match; otherwise it paints a new transparent
 * pixmap through the callback, draws it, and stores it in place of the old one. setBudgetFor sizes
 * the cache, while keepOnly and forget drop entries.
 */
#include "widgets/clipboard_row_pictures.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kelmar {

ClipboardRowPictures::ClipboardRowPictures()
{
    setBudgetFor(QSize(400, 600), 1);
}

void ClipboardRowPictures::setBudgetFor(QSize viewport, qreal ratio)
{
    // Three viewports of 4-byte pixels at the device ratio: 400×600 at ratio 1 gives 2,880,000
    // bytes, or 2812 KiB, with 256 KiB as the floor.
    const double bytes = 3.0 * viewport.width() * viewport.height() * ratio * ratio * 4;
    pictures_.setMaxCost(std::max<qsizetype>(256, static_cast<qsizetype>(bytes / 1024)));
}

void ClipboardRowPictures::draw(QPainter& painter, const QRect& rect, qreal ratio, const QUuid& id,
                                const QByteArray& look, const std::function<void(QPainter&, const QRect&)>& paint)
{
    if (rect.isEmpty())
        return;
    // Sizes round up to whole device pixels: 101×40 at a ratio of 1.5 becomes 152×60.
    const QSize pixels(static_cast<int>(std::ceil(rect.width() * ratio)),
                       static_cast<int>(std::ceil(rect.height() * ratio)));
    if (const Picture* kept = pictures_.object(id);
        kept && kept->pixmap.size() == pixels && kept->pixmap.devicePixelRatio() == ratio && kept->look == look) {
        painter.drawPixmap(rect.topLeft(), kept->pixmap);
        return;
    }
    QPixmap pixmap(pixels);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        QPainter picture(&pixmap);
        // The callback paints as if onto the list, so the picture takes the list painter's font,
        // pen and direction.
        picture.setFont(painter.font());
        picture.setPen(painter.pen());
        picture.setLayoutDirection(painter.layoutDirection());
        paint(picture, QRect(QPoint(0, 0), rect.size()));
    }
    painter.drawPixmap(rect.topLeft(), pixmap);
    // Every picture costs at least 1 KiB, so tiny rows still count against the budget.
    const qsizetype cost = std::max<qsizetype>(1, qsizetype(pixels.width()) * pixels.height() * 4 / 1024);
    pictures_.insert(id, new Picture{look, std::move(pixmap)}, cost);
}

void ClipboardRowPictures::keepOnly(const QList<QUuid>& ids)
{
    for (const QUuid& id : pictures_.keys())
        if (!ids.contains(id))
            pictures_.remove(id);
}

} // namespace kelmar
