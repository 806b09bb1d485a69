#pragma once

#include "platform/color_scheme.h"

#include <QRectF>

class QPainter;

namespace kelmar {

// The desktop material behind a sidebar-like surface. Linux desktops offer no
// behind-window blur to applications, so the material is the native surface colour of
// the scheme: slightly see-through on a translucent window, opaque otherwise.
namespace ClipboardNativeVibrancy {

void paint(QPainter& painter, const QRectF& area, ColorScheme scheme, bool translucentWindow);

} // namespace ClipboardNativeVibrancy

} // namespace kelmar
