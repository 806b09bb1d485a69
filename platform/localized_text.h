#pragma once

#include <QString>

// Marks an English interface text that is a translation key but is translated later,
// where it is shown (table entries, titles kept in English, view labels): it stands
// for the English text itself, and the translation checker finds it by this marker.
//
// A key may end in a translator's context after "|" ("Pinned|filter chip"): one English
// word in two roles gets two entries, so a language can write each role in its own
// form (number, gender). The context is never shown; without a translation the text
// before the "|" is.
#define KELMAR_TEXT(text) QStringLiteral(text)

// Marks words that are never translated: a product name, a file name, a stored value,
// sample data, a diagnostic for the terminal. The translation checker lists every other
// literal of words that reaches the screen outside the markers.
#define KELMAR_AS_IS(text) QStringLiteral(text)

namespace kelmar {

// Translates a fixed English interface text into the chosen interface language.
// Lower layers call this; the localisation layer installs the translator that
// answers it (until then, and for unknown keys, the English text is returned).
QString localizedText(const QString& englishKey);

// The English text of a key: the key without its translator's context.
QString englishTextOf(const QString& key);

using InterfaceTranslator = QString (*)(const QString& englishKey);
void installInterfaceTranslator(InterfaceTranslator translator);

} // namespace kelmar
