#pragma once

#include <QString>
#include <Qt>

class QFontMetrics;
class QPainter;
class QRect;

namespace kelmar {

// A text from data (an account's name, a copied text's first line) on one line of a
// painted view: cut at its end with "…" when it is too long, whatever the interface's
// direction (the start of a name is what tells it), read in its own direction (a name in
// Latin letters in a right-to-left interface reads left to right, its "…" after its last
// letter), and set at the interface's leading edge of the box.
namespace ClipboardOneLineText {

// The text as it shows in a box that wide: whole, or its start and "…".
QString shown(const QFontMetrics& metrics, const QString& text, int width);
// Draws the text in the painter's font and pen; `interfaceDirection` places it in the box.
void draw(QPainter& painter, const QRect& box, const QString& text, Qt::LayoutDirection interfaceDirection);

} // namespace ClipboardOneLineText

} // namespace kelmar
