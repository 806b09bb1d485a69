/*
 * Decides when a control that paints itself shows its keyboard focus ring, and draws that ring.
 * The widget overload takes the palette's active Highlight, passes it through
 * ClipboardContrast::readable against the active Window colour with forSymbols, then hands the
 * result to the colour overload.
 */
#include "appearance/clipboard_focus_ring.h"

#include "appearance/clipboard_contrast.h"

#include <QPainter>
#include <QWidget>

namespace kelmar {

bool showsClipboardFocus(const QWidget& widget)
{
    return widget.hasFocus() && widget.window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void paintClipboardFocusRing(QPainter& painter, const QRectF& shape, const QColor& accent, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(accent, 2));
    // A 2-wide pen is centred on its path, so insetting the rectangle by 1 on each side keeps the
    // whole stroke inside the shape.
    painter.drawRoundedRect(shape.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

void paintClipboardFocusRing(QPainter& painter, const QWidget& widget, const QRectF& shape, qreal radius)
{
    const QPalette& palette = widget.palette();
    const QColor accent = ClipboardContrast::readable(palette.color(QPalette::Active, QPalette::Highlight),
                                                      {palette.color(QPalette::Active, QPalette::Window)},
                                                      ClipboardContrast::forSymbols);
    paintClipboardFocusRing(painter, shape, accent, radius);
}

} // namespace kelmar
