#pragma once

#include <QRectF>
#include <QString>

#include <functional>

class QPainter;

namespace kelmar {

// Paints something a list draws at every frame of a scroll or a motion (a row's card, a
// badge) from a picture kept in the process's pixmap cache: drawn once per `key` (which
// names everything its look depends on), size, place within a pixel and pixel ratio,
// then copied, which costs far less than antialiased curves and text. A scaled or turned
// painter gets it drawn anew, so it stays sharp.
void paintClipboardCached(QPainter& painter, const QRectF& area, const QString& key,
                          const std::function<void(QPainter&, const QRectF&)>& draw);

} // namespace kelmar
