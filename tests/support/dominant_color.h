#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>

namespace kelmar::testing {

// The colour most pixels of an area of a picture show: the background the texts and
// symbols there lie on.
inline QColor dominantColor(const QImage& shot, const QRect& area)
{
    QHash<QRgb, int> counts;
    const QRect inside = area & shot.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[shot.pixel(x, y)];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return QColor::fromRgb(best);
}

} // namespace kelmar::testing
