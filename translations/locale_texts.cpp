/*
 * Reads the tables the build wrote. A language is found by an exact match of its locale string,
 * and each text is a UTF-8 slice between two neighbouring offsets.
 */
#include "translations/locale_texts.h"

#include <cstring>

namespace kelmar {

namespace LocaleTexts {

QByteArray icuLocale(const QString& languageCode)
{
    return QString(languageCode).replace(QLatin1Char('-'), QLatin1Char('_')).toUtf8();
}

const LocaleTextsLayout::Language* language(const QByteArray& locale)
{
    for (int index = 0; index < LocaleTextsLayout::languageCount; ++index)
        if (std::strcmp(LocaleTextsLayout::languages[index].locale, locale.constData()) == 0)
            return &LocaleTextsLayout::languages[index];
    return nullptr;
}

std::string_view text(const LocaleTextsLayout::Language& language, int index)
{
    // Text n spans offsets[n] to offsets[n+1], so the index must be below the text count. With
    // offsets {0, 5, 12}, text 1 is the 7 bytes from 5.
    const std::uint16_t begin = language.offsets[index];
    return std::string_view(language.texts + begin, language.offsets[index + 1] - begin);
}

QString relativeTime(const QByteArray& locale, int unitIndex, double count, bool past)
{
    const LocaleTextsLayout::Language* tables = language(locale);
    // A NaN count fails both comparisons and gets a null string. A fractional count is cut toward
    // zero below, so 2.7 becomes 2.
    if (!tables || !tables->relativeKnown || !(count >= 0 && count <= 1000))
        return QString();
    const int index = LocaleTextsLayout::relativeTextIndex(unitIndex, static_cast<int>(count), past);
    if (index < 0)
        return QString();
    const std::string_view found = text(*tables, index);
    return QString::fromUtf8(found.data(), static_cast<qsizetype>(found.size()));
}

} // namespace LocaleTexts

} // namespace kelmar
