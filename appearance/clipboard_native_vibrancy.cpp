/*
 * Fills an area with the native palette's surface colour for the scheme.
 */
#include "appearance/clipboard_native_vibrancy.h"

#include "appearance/clipboard_native_palette.h"

#include <QPainter>

namespace kelmar::ClipboardNativeVibrancy {

void paint(QPainter& painter, const QRectF& area, ColorScheme scheme, bool translucentWindow)
{
    // Any scheme other than dark takes the light palette.
    QColor material = (scheme == ColorScheme::dark ? ClipboardNativePalette::dark() : ClipboardNativePalette::light()).surface;
    // At 0.82 alpha the desktop behind shows through slightly.
    if (translucentWindow)
        material.setAlphaF(0.82f);
    painter.fillRect(area, material);
}

} // namespace kelmar::ClipboardNativeVibrancy
