#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace kelmar {

// A soft shadow or glow around a rounded rectangle: rings of falling opacity out to
// `blur` beyond its edge, moved by `offset`, strongest (at the colour's alpha) at the
// edge. Only the outside is painted: a translucent face does not show it through.
void paintClipboardSoftShadow(QPainter& painter, const QRectF& shape, qreal cornerRadius, const QColor& color,
                              qreal blur, const QPointF& offset = QPointF());

} // namespace kelmar
