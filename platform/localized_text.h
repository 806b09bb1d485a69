#pragma once

#include <QString>

namespace kelmar {

// Translates a fixed English interface text into the chosen interface language.
// Lower layers call this; the localisation layer installs the translator that
// answers it (until then, and for unknown keys, the English text is returned).
QString localizedText(const QString& englishKey);

using InterfaceTranslator = QString (*)(const QString& englishKey);
void installInterfaceTranslator(InterfaceTranslator translator);

} // namespace kelmar
