/*
 * Maps each named interface colour to a fixed RGB value. The dark variant is used only when the
 * scheme is dark; any other scheme gets the light one.
 */
#include "appearance/clipboard_system_colors.h"

namespace kelmar {

QColor systemColor(ClipboardSystemColor color, ColorScheme scheme)
{
    const bool dark = scheme == ColorScheme::dark;
    switch (color) {
    case ClipboardSystemColor::green:
        return dark ? QColor(48, 209, 88) : QColor(40, 180, 75);
    case ClipboardSystemColor::cyan:
        return dark ? QColor(100, 210, 255) : QColor(40, 170, 220);
    case ClipboardSystemColor::blue:
        return dark ? QColor(10, 132, 255) : QColor(0, 118, 240);
    case ClipboardSystemColor::orange:
        return dark ? QColor(255, 159, 10) : QColor(240, 140, 0);
    case ClipboardSystemColor::yellow:
        return dark ? QColor(255, 214, 10) : QColor(230, 185, 0);
    case ClipboardSystemColor::indigo:
        return dark ? QColor(94, 92, 230) : QColor(88, 86, 214);
    case ClipboardSystemColor::purple:
        return dark ? QColor(191, 90, 242) : QColor(165, 75, 215);
    case ClipboardSystemColor::teal:
        return dark ? QColor(64, 200, 224) : QColor(30, 150, 175);
    case ClipboardSystemColor::red:
        return dark ? QColor(255, 69, 58) : QColor(215, 0, 21);
    case ClipboardSystemColor::secondaryLabel:
        // The only colour here with partial alpha (153 of 255, about 60%), so the text blends with
        // whatever lies under it.
        return dark ? QColor(235, 235, 245, 153) : QColor(60, 60, 67, 153);
    }
    // Reached only for a value outside the enumeration; it yields an invalid QColor.
    return {};
}

} // namespace kelmar
