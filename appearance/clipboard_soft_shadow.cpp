#include "appearance/clipboard_soft_shadow.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kelmar {

void paintClipboardSoftShadow(QPainter& painter, const QRectF& shape, qreal cornerRadius, const QColor& color,
                              qreal blur, const QPointF& offset)
{
    if (color.alpha() == 0 || blur <= 0 || shape.isEmpty())
        return;
    // Rings every 1.5 pixels or so: each adds an equal share, so the rings laid over one
    // another fall off evenly from the edge outwards.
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

} // namespace kelmar
