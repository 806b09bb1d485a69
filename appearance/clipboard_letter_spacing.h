#pragma once

#include <QFont>
#include <QStringView>

namespace kelmar {

// Small-caps-like labels (section titles, tags) are tracked out a little. Spacing pulls
// apart the letters of scripts whose letters join (Arabic) or hang from one line
// (Devanagari, Bengali): their words fall apart. Such a label keeps its letters together.
bool trackingSuitsText(QStringView text);

// The font with that letter spacing, or with none where the text's script would break.
QFont trackedFont(QFont font, qreal spacing, QStringView text);

} // namespace kelmar
