/*
 * Writes a local moment by interpreting the ICU date pattern stored in a language's tables. format
 * first rejects a language without date tables, an invalid moment and a year outside the covered
 * range. It then walks the pattern, copying literal text and sending each run of one letter to
 * appendField. appendField writes numbers in the language's digits through appendNumber, or picks
 * a month or day-period text by index. A letter the tables do not cover turns the whole result
 * into a null string.
 */
#include "translations/locale_date_pattern.h"

#include "translations/locale_texts.h"

#include <string>

namespace kelmar {

namespace LocaleDatePattern {

namespace {

namespace Layout = LocaleTextsLayout;

bool isPatternLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A number in the language's digits, zero-padded to `width` digits as ICU pads fields.
void appendNumber(std::string& out, const Layout::Language& language, int number, int width)
{
    // Padding repeats the language's zero, and each ASCII digit maps to the text at its offset
    // from firstDigitIndex. For 7 at width 2, this gives the zero text and then the seven text,
    // each possibly several UTF-8 bytes.
    const std::string decimal = std::to_string(number);
    for (int padding = width - static_cast<int>(decimal.size()); padding > 0; --padding)
        out += LocaleTexts::text(language, Layout::firstDigitIndex);
    for (const char digit : decimal)
        out += LocaleTexts::text(language, Layout::firstDigitIndex + (digit - '0'));
}

// Writes one field (`width` times `letter`); false for a letter the tables do not cover.
bool appendField(std::string& out, const Layout::Language& language, char letter, int width, const QDate& date,
                 const QTime& time)
{
    const int hour = time.hour();
    switch (letter) {
    case 'y': {
        // The language's year offset is added first; with 543, 2024 becomes 2567, and width 2
        // keeps 67.
        const int year = date.year() + language.yearOffset;
        if (width == 2)
            appendNumber(out, language, year % 100, 2);
        else
            appendNumber(out, language, year, width);
        return true;
    }
    case 'M':
    case 'L':
        // Three or more letters ask for the month's name at firstMonthIndex plus the month minus
        // one, so March is at +2.
        if (width >= 3)
            out += LocaleTexts::text(language, Layout::firstMonthIndex + date.month() - 1);
        else
            appendNumber(out, language, date.month(), width);
        return true;
    case 'd':
        appendNumber(out, language, date.day(), width);
        return true;
    case 'h':
        // h counts 1 to 12 (0 and 12 become 12, 13 becomes 1), K counts 0 to 11, and k counts 1 to
        // 24 with midnight as 24.
        appendNumber(out, language, hour % 12 == 0 ? 12 : hour % 12, width);
        return true;
    case 'H':
        appendNumber(out, language, hour, width);
        return true;
    case 'K':
        appendNumber(out, language, hour % 12, width);
        return true;
    case 'k':
        appendNumber(out, language, hour == 0 ? 24 : hour, width);
        return true;
    case 'm':
        appendNumber(out, language, time.minute(), width);
        return true;
    case 's':
        appendNumber(out, language, time.second(), width);
        return true;
    case 'a':
    case 'B': {
        // Flexible day periods name exactly noon and midnight apart from the hour around them.
        const bool onTheHour = time.minute() == 0 && time.second() == 0;
        // There is one text per hour. 12:00:00 takes the noon text and 00:00:00 the midnight one,
        // while 12:00:01 keeps firstDayPeriodIndex + 12.
        int index = Layout::firstDayPeriodIndex + hour;
        if (onTheHour && hour == 12)
            index = Layout::noonDayPeriodIndex;
        else if (onTheHour && hour == 0)
            index = Layout::midnightDayPeriodIndex;
        out += LocaleTexts::text(language, index);
        return true;
    }
    default:
        return false;
    }
}

} // namespace

QString format(const QDateTime& localMoment, const QByteArray& locale)
{
    const Layout::Language* language = LocaleTexts::language(locale);
    const QDate date = localMoment.date();
    if (!language || !language->dateKnown || !localMoment.isValid() || date.year() < Layout::firstKnownYear ||
        date.year() > Layout::lastKnownYear)
        return QString();
    const QTime time = localMoment.time();

    // ICU's pattern syntax: runs of an ASCII letter are fields, text between single quotes
    // is literal, two single quotes are one, every other character stands for itself.
    const std::string_view pattern = LocaleTexts::text(*language, Layout::datePatternIndex);
    std::string out;
    bool quoted = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\'') {
            // Two quotes give one literal quote, inside or outside quoted text; a single quote
            // only switches quoting.
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                out += '\'';
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (!quoted && isPatternLetter(c)) {
            // The run's length is the field's width ("MMMM" gives 4), and i then skips to the
            // run's last letter.
            size_t end = i;
            while (end + 1 < pattern.size() && pattern[end + 1] == c)
                ++end;
            if (!appendField(out, *language, c, static_cast<int>(end - i + 1), date, time))
                return QString();
            i = end;
        } else {
            // Non-ASCII characters of the UTF-8 pattern are copied byte by byte. None of their
            // bytes is a quote or an ASCII letter, so they pass through whole.
            out += c;
        }
    }
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

} // namespace LocaleDatePattern

} // namespace kelmar
