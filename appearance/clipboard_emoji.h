#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QTextLayout>

class QPainter;
class QRectF;
class QTextDocument;

namespace kelmar::ClipboardEmoji {

// Copied text shows its emoji as the desktop's other programs do: in the desktop's colour
// emoji font, a joined sequence (a family, a rainbow flag) as one picture. Left to itself
// Qt 6.4 takes each character from the first font that has it, which for many emoji is a
// monochrome one (DejaVu Sans, Noto Sans Symbols 2), and splits a sequence whose parts
// come from different fonts. Texts whose symbols are text by default (↗, ☺, ❤ without its
// U+FE0F) stay in the text's own font, as the desktop shows them.

// The family of the desktop's colour emoji font (the one fontconfig gives for "emoji");
// empty when there is none.
QString colorFamily();

// The grapheme clusters of a text that show as emoji, as (start, length): an emoji by
// default, one asked for with U+FE0F, a flag, a keycap, one with a skin tone and every
// sequence joined with U+200D. A cluster that asks for text with U+FE0E is text.
QList<std::pair<qsizetype, qsizetype>> emojiRanges(QStringView text);

// Formats that draw those clusters in the colour emoji font, for a QTextLayout.
QList<QTextLayout::FormatRange> formats(QStringView text);

// Draws text like QPainter::drawText(rect, flags, text): lines broken at "\n" (no
// wrapping), aligned by the flags, in the painter's font, pen and direction, its emoji in
// the colour font.
void drawText(QPainter& painter, const QRectF& rect, int flags, const QString& text);

// Keeps the emoji of a document being edited in the colour font, as they are typed.
void keepEmojiInColour(QTextDocument& document);

} // namespace kelmar::ClipboardEmoji
