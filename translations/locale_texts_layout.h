#pragma once

#include <unicode/udat.h>
#include <unicode/udatpg.h>
#include <unicode/ureldatefmt.h>

#include <array>
#include <cstdint>
#include <string_view>

// The layout of the language texts that the build takes from ICU ahead of time
// (locale_texts_generator.cxx writes them, locale_texts.cpp reads them). Opening an ICU
// date or relative-time formatter at run time touches about 4 MiB of ICU's code and data;
// with the texts written out, drawing the history lists and the detail pane opens none.
// This header is shared by the generator and the program so both agree on every index.
namespace kelmar::LocaleTextsLayout {

// One unit of a relative time ("5 minutes ago") with the counts the units rule gives:
// a count past the last belongs to the next larger unit (years have no larger one, so
// counts past 99 years are left to ICU).
struct RelativeUnit {
    double seconds;
    URelativeDateTimeUnit unit;
    int firstCount;
    int lastCount;
};

// Largest first: the order the relative time picks the unit in.
inline constexpr std::array<RelativeUnit, 7> relativeUnits{{{31536000, UDAT_REL_UNIT_YEAR, 1, 99},
                                                            {2592000, UDAT_REL_UNIT_MONTH, 1, 12},
                                                            {604800, UDAT_REL_UNIT_WEEK, 1, 4},
                                                            {86400, UDAT_REL_UNIT_DAY, 1, 6},
                                                            {3600, UDAT_REL_UNIT_HOUR, 1, 23},
                                                            {60, UDAT_REL_UNIT_MINUTE, 1, 59},
                                                            {1, UDAT_REL_UNIT_SECOND, 0, 59}}};

constexpr int relativeTextsPerDirection()
{
    int total = 0;
    for (const RelativeUnit& unit : relativeUnits)
        total += unit.lastCount - unit.firstCount + 1;
    return total;
}

// The index of a relative text, or -1 when the count is outside the unit's range. The
// texts of the past ("5 minutes ago") come first, then those of the future ("in 5 minutes").
constexpr int relativeTextIndex(int unitIndex, int count, bool past)
{
    const RelativeUnit& chosen = relativeUnits[unitIndex];
    if (count < chosen.firstCount || count > chosen.lastCount)
        return -1;
    int index = past ? 0 : relativeTextsPerDirection();
    for (int earlier = 0; earlier < unitIndex; ++earlier)
        index += relativeUnits[earlier].lastCount - relativeUnits[earlier].firstCount + 1;
    return index + count - chosen.firstCount;
}

// The copy date's fields: the year, the month by its abbreviated name, the day, the hour
// on the language's own clock (with its day period where it uses one), minutes and
// seconds. ICU picks the language's order and punctuation for them ("Dec 16, 2026,
// 7:22:27 PM", "16. Dez. 2026, 19:22:27", "2026年12月16日 19:22:27").
inline constexpr UChar dateSkeleton[] = u"yMMMdjms";

// Opens ICU's formatter of dateSkeleton for an ICU locale, in `zone` (nullptr: the
// system's), or nothing. The one way the build's tables, the program and the tests open it.
inline UDateFormat* openDateFormat(const char* locale, const UChar* zone, UErrorCode* status)
{
    UDateTimePatternGenerator* generator = udatpg_open(locale, status);
    if (U_FAILURE(*status))
        return nullptr;
    std::array<UChar, 128> pattern{};
    const int32_t length =
        udatpg_getBestPattern(generator, dateSkeleton, -1, pattern.data(), int32_t(pattern.size()), status);
    udatpg_close(generator);
    if (U_FAILURE(*status) || length <= 0 || length >= int32_t(pattern.size()))
        return nullptr;
    UDateFormat* format = udat_open(UDAT_PATTERN, UDAT_PATTERN, locale, zone, zone ? -1 : 0, pattern.data(), length, status);
    return U_SUCCESS(*status) ? format : nullptr;
}

// After the relative texts: the copy date's pattern (dateSkeleton's for the language) and
// the texts it fills in.
inline constexpr int datePatternIndex = 2 * relativeTextsPerDirection();
// The ten digits of the language's numbering system, zero first.
inline constexpr int firstDigitIndex = datePatternIndex + 1;
// The month as the pattern's month field writes it (all month fields of a known pattern
// have the same width), January first.
inline constexpr int firstMonthIndex = firstDigitIndex + 10;
// The day period as the pattern's day-period field writes it: one per hour of the day,
// then the texts for exactly noon and exactly midnight (flexible day periods name them).
inline constexpr int firstDayPeriodIndex = firstMonthIndex + 12;
inline constexpr int noonDayPeriodIndex = firstDayPeriodIndex + 24;
inline constexpr int midnightDayPeriodIndex = noonDayPeriodIndex + 1;
inline constexpr int textCount = midnightDayPeriodIndex + 1;

// The pattern letters the date interpreter knows: year, month (format and stand-alone),
// day, the four hour clocks, minute, second, and the day periods (AM/PM and flexible:
// "in the afternoon"). A language whose pattern uses any other is left to ICU.
inline constexpr std::string_view knownPatternLetters = "yMLdhHKkmsaB";

// The local years the interpreter writes: inside them ICU's calendars (the Gregorian one,
// and the Buddhist one as a year offset) and Qt's agree on every date, and the time zone
// rules are the same modern ones.
inline constexpr int firstKnownYear = 1900;
inline constexpr int lastKnownYear = 9999;

// One language's texts: `offsets[i]` to `offsets[i + 1]` is text i, UTF-8 in `texts`.
struct Language {
    const char* locale; // as handed to ICU: "en", "pt_BR", "zh_Hans"
    const char* texts;
    const std::uint16_t* offsets;
    bool relativeKnown; // false: ICU could not open the language's relative formatter
    bool dateKnown;     // false: the date pattern or calendar is one the interpreter does not know
    int yearOffset;     // the calendar's year minus the Gregorian year (Buddhist: 543)
};

// Written by the generator into the build folder.
extern const Language languages[];
extern const int languageCount;

} // namespace kelmar::LocaleTextsLayout
