#pragma once

#include <QColor>

namespace kelmar {

// The colour with its alpha set to `alpha` (0 to 1).
inline QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// The colour with its own alpha multiplied by `opacity`: a translucent colour grows
// fainter still.
inline QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

} // namespace kelmar
