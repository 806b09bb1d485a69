#pragma once

#include <QString>
#include <QUuid>

namespace kelmar {

// The key of an image load: the item's identifier in upper-case form, "-", and the pixel
// size, e.g. "9F1C…-640". A change of the key restarts the load.
inline QString clipboardImageLoadKey(const QUuid& id, int maxPixelSize)
{
    return id.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('-') + QString::number(maxPixelSize);
}

} // namespace kelmar
