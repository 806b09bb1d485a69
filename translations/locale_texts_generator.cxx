// Build step: writes the C++ source of the language texts that the history views would
// otherwise ask ICU for at run time (see locale_texts_layout.h for why and for the layout).
//
//   kelmar-locale-texts-generator <output.cpp> <language code>...
//
// Every text is ICU's own output for the language, taken from the same calls the
// program makes; the tests compare the tables with live ICU.

#include "translations/locale_texts_layout.h"

#include <unicode/ucal.h>
#include <unicode/udat.h>
#include <unicode/ufieldpositer.h>
#include <unicode/uclean.h>
#include <unicode/unum.h>
#include <unicode/ureldatefmt.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace Layout = kelmar::LocaleTextsLayout;

std::string utf8(const UChar* text, int32_t length)
{
    std::string result(static_cast<size_t>(length) * 3 + 1, '\0');
    int32_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(result.data(), static_cast<int32_t>(result.size()), &written, text, length, &status);
    if (U_FAILURE(status))
        throw std::runtime_error(std::string("UTF-16 to UTF-8: ") + u_errorName(status));
    result.resize(static_cast<size_t>(written));
    return result;
}

struct RelativeFormatCloser {
    void operator()(URelativeDateTimeFormatter* formatter) const { ureldatefmt_close(formatter); }
};
struct DateFormatCloser {
    void operator()(UDateFormat* format) const { udat_close(format); }
};
struct CalendarCloser {
    void operator()(UCalendar* calendar) const { ucal_close(calendar); }
};
struct FieldIteratorCloser {
    void operator()(UFieldPositionIterator* iterator) const { ufieldpositer_close(iterator); }
};

// The relative texts exactly as ClipboardRelativeTime's ICU path makes them; empty when
// ICU cannot open the language.
std::vector<std::string> relativeTexts(const std::string& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<URelativeDateTimeFormatter, RelativeFormatCloser> formatter(
        ureldatefmt_open(locale.c_str(), nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, &status));
    if (U_FAILURE(status))
        return {};
    std::vector<std::string> texts(static_cast<size_t>(2 * Layout::relativeTextsPerDirection()));
    for (const bool past : {true, false})
        for (int unitIndex = 0; unitIndex < static_cast<int>(Layout::relativeUnits.size()); ++unitIndex) {
            const Layout::RelativeUnit& unit = Layout::relativeUnits[static_cast<size_t>(unitIndex)];
            for (int count = unit.firstCount; count <= unit.lastCount; ++count) {
                // The past of a count of 0 is -0.0, which ICU writes as the past ("0 seconds ago").
                const double offset = past ? -static_cast<double>(count) : static_cast<double>(count);
                std::array<UChar, 256> buffer{};
                const int32_t length = ureldatefmt_formatNumeric(formatter.get(), offset, unit.unit, buffer.data(),
                                                                 buffer.size(), &status);
                if (U_FAILURE(status) || length <= 0)
                    return {};
                texts[static_cast<size_t>(Layout::relativeTextIndex(unitIndex, count, past))] =
                    utf8(buffer.data(), length);
            }
        }
    return texts;
}

struct PatternField {
    char letter;
    int width;
};

// The fields of an ICU date pattern: runs of one ASCII letter outside quotes.
std::vector<PatternField> patternFields(const std::u16string& pattern)
{
    std::vector<PatternField> fields;
    bool quoted = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char16_t c = pattern[i];
        if (c == u'\'') {
            if (i + 1 < pattern.size() && pattern[i + 1] == u'\'')
                ++i; // a quote written twice is one literal quote
            else
                quoted = !quoted;
        } else if (!quoted && ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) {
            size_t end = i;
            while (end + 1 < pattern.size() && pattern[end + 1] == c)
                ++end;
            fields.push_back({static_cast<char>(c), static_cast<int>(end - i + 1)});
            i = end;
        }
    }
    return fields;
}

bool hasField(const std::vector<PatternField>& fields, char letter)
{
    for (const PatternField& field : fields)
        if (field.letter == letter)
            return true;
    return false;
}

// Whether the interpreter writes this pattern exactly as ICU does: only the letters it
// knows, all text months of one letter and width (one month table), at most one kind of day period,
// and a flexible day period only beside minutes and seconds (ICU names noon only at
// exactly 12:00:00, which the interpreter can tell only when both are shown).
bool interpreterKnows(const std::vector<PatternField>& fields)
{
    const PatternField* textMonth = nullptr;
    for (const PatternField& field : fields) {
        if (Layout::knownPatternLetters.find(field.letter) == std::string_view::npos)
            return false;
        if ((field.letter == 'M' || field.letter == 'L') && field.width >= 3) {
            if (textMonth && (textMonth->letter != field.letter || textMonth->width != field.width))
                return false;
            textMonth = &field;
        }
    }
    if (hasField(fields, 'a') && hasField(fields, 'B'))
        return false;
    if (hasField(fields, 'B') && !(hasField(fields, 'm') && hasField(fields, 's')))
        return false;
    return true;
}

// The text of the first field of a kind in a formatted moment, or "" when there is none.
std::string formattedField(const UDateFormat* format, UDate moment, int field)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UFieldPositionIterator, FieldIteratorCloser> positions(ufieldpositer_open(&status));
    std::array<UChar, 256> buffer{};
    const int32_t length =
        udat_formatForFields(format, moment, buffer.data(), buffer.size(), positions.get(), &status);
    if (U_FAILURE(status) || length <= 0)
        throw std::runtime_error(std::string("udat_formatForFields: ") + u_errorName(status));
    int32_t begin = 0;
    int32_t end = 0;
    for (int32_t found; (found = ufieldpositer_next(positions.get(), &begin, &end)) >= 0;)
        if (found == field)
            return utf8(buffer.data() + begin, end - begin);
    return std::string();
}

struct DateTexts {
    bool known = false;
    int yearOffset = 0;
    std::vector<std::string> texts; // the date part of the layout, from datePatternIndex on
};

DateTexts dateTexts(const std::string& locale)
{
    DateTexts result;
    result.texts.resize(static_cast<size_t>(Layout::textCount - Layout::datePatternIndex));
    auto text = [&result](int index) -> std::string& {
        return result.texts[static_cast<size_t>(index - Layout::datePatternIndex)];
    };
    // The same format the program opens, except in UTC, so that the moments below fall
    // on the wanted hours whatever zone the build machine is in.
    UErrorCode status = U_ZERO_ERROR;
    const UChar utc[] = u"UTC";
    std::unique_ptr<UDateFormat, DateFormatCloser> format(Layout::openDateFormat(locale.c_str(), utc, &status));
    if (!format || U_FAILURE(status))
        return result;

    std::array<UChar, 256> buffer{};
    const int32_t patternLength = udat_toPattern(format.get(), false, buffer.data(), buffer.size(), &status);
    if (U_FAILURE(status))
        return result;
    const std::u16string pattern(reinterpret_cast<const char16_t*>(buffer.data()), static_cast<size_t>(patternLength));
    text(Layout::datePatternIndex) = utf8(buffer.data(), patternLength);
    const std::vector<PatternField> fields = patternFields(pattern);

    const std::string calendarType = ucal_getType(udat_getCalendar(format.get()), &status);
    if (calendarType == "gregorian")
        result.yearOffset = 0;
    else if (calendarType == "buddhist")
        result.yearOffset = 543;
    else
        return result;

    const UNumberFormat* numbers = udat_getNumberFormat(format.get());
    for (int digit = 0; digit < 10; ++digit) {
        const int32_t length = unum_format(numbers, digit, buffer.data(), buffer.size(), nullptr, &status);
        if (U_FAILURE(status))
            return result;
        text(Layout::firstDigitIndex + digit) = utf8(buffer.data(), length);
    }

    std::unique_ptr<UCalendar, CalendarCloser> gregorian(ucal_open(utc, -1, "en_US_POSIX", UCAL_GREGORIAN, &status));
    if (U_FAILURE(status))
        return result;
    auto moment = [&](int month, int hour, int minute, int second) {
        ucal_clear(gregorian.get());
        ucal_setDateTime(gregorian.get(), 2001, month, 15, hour, minute, second, &status);
        return ucal_getMillis(gregorian.get(), &status);
    };
    const std::vector<PatternField>::const_iterator textMonth =
        std::find_if(fields.begin(), fields.end(), [](const PatternField& field) {
            return (field.letter == 'M' || field.letter == 'L') && field.width >= 3;
        });
    if (textMonth != fields.end()) {
        const int monthField = textMonth->letter == 'L' ? UDAT_STANDALONE_MONTH_FIELD : UDAT_MONTH_FIELD;
        for (int month = 0; month < 12; ++month)
            text(Layout::firstMonthIndex + month) =
                formattedField(format.get(), moment(month, 12, 30, 30), monthField);
    }
    const int dayPeriodField = hasField(fields, 'B') ? UDAT_FLEXIBLE_DAY_PERIOD_FIELD : UDAT_AM_PM_FIELD;
    for (int hour = 0; hour < 24; ++hour)
        text(Layout::firstDayPeriodIndex + hour) =
            formattedField(format.get(), moment(UCAL_JANUARY, hour, 30, 30), dayPeriodField);
    text(Layout::noonDayPeriodIndex) = formattedField(format.get(), moment(UCAL_JANUARY, 12, 0, 0), dayPeriodField);
    text(Layout::midnightDayPeriodIndex) =
        formattedField(format.get(), moment(UCAL_JANUARY, 0, 0, 0), dayPeriodField);
    if (U_FAILURE(status))
        return result;
    result.known = interpreterKnows(fields);
    return result;
}

// A C++ string literal of UTF-8 text, the text itself where it can stand as it is;
// octal escapes (never more than three digits, so they cannot swallow a following
// digit) for quotes, backslashes and control characters.
std::string literal(const std::string& text)
{
    std::string result = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\' || c == '?' || byte < 0x20 || byte == 0x7f) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\%03o", byte);
            result += escaped;
        } else {
            result += c;
        }
    }
    return result + "\"";
}

std::string generatedSource(const std::vector<std::string>& locales)
{
    std::ostringstream out;
    out << "// Written by kelmar-locale-texts-generator from ICU " << U_ICU_VERSION << "; do not edit.\n"
        << "#include \"translations/locale_texts_layout.h\"\n\n"
        << "namespace kelmar::LocaleTextsLayout {\n\nnamespace {\n";
    for (size_t index = 0; index < locales.size(); ++index) {
        const std::vector<std::string> relative = relativeTexts(locales[index]);
        const DateTexts date = dateTexts(locales[index]);
        std::vector<std::string> texts = relative;
        texts.resize(static_cast<size_t>(Layout::datePatternIndex));
        texts.insert(texts.end(), date.texts.begin(), date.texts.end());

        out << "\n// " << locales[index] << "\nconst char texts" << index << "[] =";
        std::vector<size_t> offsets{0};
        for (const std::string& text : texts) {
            out << "\n    " << literal(text);
            offsets.push_back(offsets.back() + text.size());
        }
        if (offsets.back() > 0xffff)
            throw std::runtime_error("the texts of " + locales[index] + " outgrow 16-bit offsets");
        out << ";\nconst std::uint16_t offsets" << index << "[] = {";
        for (size_t i = 0; i < offsets.size(); ++i)
            out << (i % 16 == 0 ? "\n    " : " ") << offsets[i] << ",";
        out << "\n};\n";
        if (relative.empty())
            std::fprintf(stderr, "%s: relative times are left to ICU at run time\n", locales[index].c_str());
        if (!date.known)
            std::fprintf(stderr, "%s: the date is left to ICU at run time\n", locales[index].c_str());
        out << "constexpr bool relativeKnown" << index << " = " << (relative.empty() ? "false" : "true") << ";\n"
            << "constexpr bool dateKnown" << index << " = " << (date.known ? "true" : "false") << ";\n"
            << "constexpr int yearOffset" << index << " = " << date.yearOffset << ";\n";
    }
    out << "\n} // namespace\n\nconst Language languages[] = {\n";
    for (size_t index = 0; index < locales.size(); ++index)
        out << "    {" << literal(locales[index]) << ", texts" << index << ", offsets" << index << ", relativeKnown"
            << index << ", dateKnown" << index << ", yearOffset" << index << "},\n";
    out << "};\nconst int languageCount = " << locales.size() << ";\n\n} // namespace kelmar::LocaleTextsLayout\n";
    return out.str();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <output.cpp> <language code>...\n", argv[0]);
        return 2;
    }
    std::vector<std::string> locales;
    for (int i = 2; i < argc; ++i) {
        // The locale the program hands ICU: the language code with '_' for '-'.
        std::string locale = argv[i];
        for (char& c : locale)
            if (c == '-')
                c = '_';
        locales.push_back(locale);
    }
    try {
        const std::string source = generatedSource(locales);
        u_cleanup();
        // An unchanged source is left untouched, so the build need not compile and link again.
        std::ifstream existing(argv[1], std::ios::binary);
        if (existing && std::string(std::istreambuf_iterator<char>(existing), {}) == source)
            return 0;
        existing.close();
        std::ofstream output(argv[1], std::ios::binary | std::ios::trunc);
        output << source;
        output.close();
        if (!output) {
            std::fprintf(stderr, "could not write %s\n", argv[1]);
            std::remove(argv[1]);
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
