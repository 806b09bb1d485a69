#pragma once

#include "translations/locale_texts_layout.h"

#include <QByteArray>
#include <QString>

#include <string_view>

namespace kelmar {

// The language texts the build took from ICU (see locale_texts_layout.h): looked up here
// so that the history views need not open ICU, which costs megabytes of memory.
namespace LocaleTexts {

// ICU's name for an interface language code ("pt-BR" → "pt_BR"), the key of the tables.
QByteArray icuLocale(const QString& languageCode);

// The tables of an ICU locale ("en", "pt_BR"), or null when the build wrote none for it.
const LocaleTextsLayout::Language* language(const QByteArray& locale);

// Text `index` of a language's tables, UTF-8.
std::string_view text(const LocaleTextsLayout::Language& language, int index);

// ICU's relative text for a count of the unit `LocaleTextsLayout::relativeUnits[unitIndex]`
// in the past ("5 minutes ago") or the future ("in 5 minutes"); a null string when the
// tables do not hold it (the language, or the count outside the unit's range).
QString relativeTime(const QByteArray& locale, int unitIndex, double count, bool past);

} // namespace LocaleTexts

} // namespace kelmar
