#pragma once

#include <QFont>
#include <QStringList>

namespace kelmar {

// An item's preview as the lists show it: the first line as much as fits the width,
// broken where the text allows, and a second line ending in "…" when the text goes on.
// A text that fits one line gives one line; an empty text gives none.
//
// Only as much of the text is laid out as two lines of the narrowest characters could
// hold, so a 500-character preview costs no more than a short one.
QStringList previewLines(const QString& text, const QFont& font, int width);

} // namespace kelmar
