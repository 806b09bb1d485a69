#include "appearance/clipboard_soft_shadow.h"

#include <QPainter>
#include <QPainterPath>
#include <QPaintDevice>
#include <QPixmap>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>

namespace kelmar {
namespace {

// Rings every 1.5 pixels or so: each adds an equal share, so the rings laid over one
// another fall off evenly from the edge outwards.
void paintShadowRings(QPainter& painter, const QRectF& shape, qreal cornerRadius, const QColor& color, qreal blur,
                      const QPointF& offset)
{
    const int rings = std::clamp(static_cast<int>(std::ceil(blur / 1.5)), 3, 10);
    const QRectF moved = shape.translated(offset);
    QPainterPath outside;
    outside.addRect(moved.adjusted(-blur - 1, -blur - 1, blur + 1, blur + 1).united(shape));
    QPainterPath face;
    face.addRoundedRect(shape, cornerRadius, cornerRadius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(outside.subtracted(face), Qt::IntersectClip);
    painter.setPen(Qt::NoPen);
    QColor ring = color;
    ring.setAlphaF(static_cast<float>(1 - std::pow(1 - color.alphaF(), 1.0 / rings)));
    painter.setBrush(ring);
    for (int step = rings; step >= 1; --step) {
        const qreal spread = blur * step / rings;
        painter.drawRoundedRect(moved.adjusted(-spread, -spread, spread, spread), cornerRadius + spread,
                                cornerRadius + spread);
    }
    painter.restore();
}

} // namespace

void paintClipboardSoftShadow(QPainter& painter, const QRectF& shape, qreal cornerRadius, const QColor& color,
                              qreal blur, const QPointF& offset)
{
    if (color.alpha() == 0 || blur <= 0 || shape.isEmpty())
        return;
    // The shadow is the same along the straight sides of any rounded rectangle: a small
    // picture of one whose sides are just long enough, drawn once, is stretched around
    // the shape in nine slices. Painting the rings over a large shape each time would
    // cost a frame's worth of time.
    const int pad = static_cast<int>(std::ceil(blur)) + 1;
    const int shiftX = static_cast<int>(std::ceil(std::abs(offset.x())));
    const int shiftY = static_cast<int>(std::ceil(std::abs(offset.y())));
    const int corner = static_cast<int>(std::ceil(cornerRadius));
    const int straightX = 2 * shiftX + 4;
    const int straightY = 2 * shiftY + 4;
    const QSizeF tileShape(2 * corner + straightX, 2 * corner + straightY);
    if (shape.width() < tileShape.width() || shape.height() < tileShape.height()) {
        paintShadowRings(painter, shape, cornerRadius, color, blur, offset);
        return;
    }
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QString key = QStringLiteral("kelmar-soft-shadow:%1:%2:%3:%4:%5:%6")
                            .arg(cornerRadius)
                            .arg(blur)
                            .arg(color.rgba(), 0, 16)
                            .arg(offset.x())
                            .arg(offset.y())
                            .arg(ratio);
    QPixmap tile;
    if (!QPixmapCache::find(key, &tile)) {
        const QSize size(static_cast<int>(tileShape.width()) + 2 * pad, static_cast<int>(tileShape.height()) + 2 * pad);
        tile = QPixmap(size * ratio);
        tile.setDevicePixelRatio(ratio);
        tile.fill(Qt::transparent);
        QPainter drawing(&tile);
        paintShadowRings(drawing, QRectF(QPointF(pad, pad), tileShape), cornerRadius, color, blur, offset);
        drawing.end();
        QPixmapCache::insert(key, tile);
    }
    // Corners and sides keep their size; only the straight middles stretch.
    const QMargins slices(pad + corner + shiftX + 1, pad + corner + shiftY + 1, pad + corner + shiftX + 1,
                          pad + corner + shiftY + 1);
    const QRect target = shape.toAlignedRect().adjusted(-pad, -pad, pad, pad);
    // The eight slices around the middle only: the middle lies under the shape's face,
    // where the tile is clear, and stretching it over a large shape cost most of the
    // drawing.
    const qreal tileRatio = tile.devicePixelRatio();
    const QSizeF tileSize = QSizeF(tile.size()) / tileRatio;
    const qreal targetX[] = {qreal(target.left()), qreal(target.left() + slices.left()),
                             qreal(target.left() + target.width() - slices.right()), qreal(target.left() + target.width())};
    const qreal targetY[] = {qreal(target.top()), qreal(target.top() + slices.top()),
                             qreal(target.top() + target.height() - slices.bottom()), qreal(target.top() + target.height())};
    const qreal sourceX[] = {0, qreal(slices.left()), tileSize.width() - slices.right(), tileSize.width()};
    const qreal sourceY[] = {0, qreal(slices.top()), tileSize.height() - slices.bottom(), tileSize.height()};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            if (row == 1 && column == 1)
                continue;
            const QRectF to(QPointF(targetX[column], targetY[row]), QPointF(targetX[column + 1], targetY[row + 1]));
            const QRectF from(QPointF(sourceX[column], sourceY[row]) * tileRatio,
                              QPointF(sourceX[column + 1], sourceY[row + 1]) * tileRatio);
            if (!to.isEmpty() && !from.isEmpty())
                painter.drawPixmap(to, tile, from);
        }
    }
}

} // namespace kelmar
