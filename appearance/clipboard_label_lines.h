#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace kelmar::ClipboardLabelLines {

// The lines a short label (a pill's, a tile's) takes in `width`: broken only after a
// space or a separator (":", "：", "・", "、", "，", "/", "-"), never inside a word, unless a
// word alone is wider than the line (it is then broken where its language allows: between
// two ideographs, at a Thai word's end). Japanese and Chinese labels have no spaces, so
// the line breaking of their scripts alone would break "デスクトップ" anywhere. At most
// `maxLines`; the last one is cut short ("…") only when even those are too few.
QStringList wrap(const QString& text, const QFont& font, qreal width, int maxLines);

// The width of one line as drawn, fallback fonts included.
qreal width(const QString& line, const QFont& font);

// The height of the lines, each as tall as the fonts it is drawn in: the font a script
// falls back to (Arabic, Devanagari) may be taller than the label's own.
qreal height(const QStringList& lines, const QFont& font);

} // namespace kelmar::ClipboardLabelLines
