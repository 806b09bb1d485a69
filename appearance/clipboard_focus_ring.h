#pragma once

#include <QtGlobal>

class QColor;
class QPainter;
class QRectF;
class QWidget;

namespace kelmar {

// Whether a control that paints itself shows its focus ring: while it has the keyboard
// focus and the keys moved it there (a click leaves no ring, as with the styles' controls).
bool showsClipboardFocus(const QWidget& widget);

// The ring a control that paints itself draws while it has the keyboard focus: 2 points
// of the accent inside the edge of its shape (a rectangle with rounded corners).
void paintClipboardFocusRing(QPainter& painter, const QRectF& shape, const QColor& accent, qreal radius);

// The same ring in the widget's accent, made plain (3:1) over the surface it lies on: an
// accent close to a theme's background would hide it.
void paintClipboardFocusRing(QPainter& painter, const QWidget& widget, const QRectF& shape, qreal radius);

} // namespace kelmar
