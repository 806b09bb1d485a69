#include "history-views/clipboard_relative_time.h"

#include <unicode/ureldatefmt.h>
#include <unicode/ustring.h>

#include <array>
#include <cmath>
#include <memory>

namespace kelmar {

namespace ClipboardRelativeTime {

namespace {

struct FormatterCloser {
    void operator()(URelativeDateTimeFormatter* formatter) const { ureldatefmt_close(formatter); }
};

} // namespace

QString text(const QDateTime& date, const QDateTime& now, const QString& languageCode)
{
    const double seconds = date.msecsTo(now) / 1000.0; // positive: in the past
    const double magnitude = std::fabs(seconds);
    struct Unit {
        double seconds;
        URelativeDateTimeUnit unit;
    };
    static constexpr std::array<Unit, 7> units{{{31536000, UDAT_REL_UNIT_YEAR},
                                                {2592000, UDAT_REL_UNIT_MONTH},
                                                {604800, UDAT_REL_UNIT_WEEK},
                                                {86400, UDAT_REL_UNIT_DAY},
                                                {3600, UDAT_REL_UNIT_HOUR},
                                                {60, UDAT_REL_UNIT_MINUTE},
                                                {1, UDAT_REL_UNIT_SECOND}}};
    Unit chosen = units.back();
    for (const Unit& unit : units)
        if (magnitude >= unit.seconds) {
            chosen = unit;
            break;
        }
    const double count = std::floor(magnitude / chosen.seconds);
    const double offset = seconds >= 0 ? -count : count;

    const QByteArray locale = QString(languageCode).replace(QLatin1Char('-'), QLatin1Char('_')).toUtf8();
    UErrorCode status = U_ZERO_ERROR;
    // Opening a formatter loads the language's patterns, which costs far more than
    // formatting, and every row drawn asks: each thread keeps the one it used last.
    thread_local QByteArray lastLocale;
    thread_local std::unique_ptr<URelativeDateTimeFormatter, FormatterCloser> formatter;
    if (!formatter || locale != lastLocale) {
        formatter.reset(
            ureldatefmt_open(locale.constData(), nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, &status));
        lastLocale = U_SUCCESS(status) ? locale : QByteArray();
        if (U_FAILURE(status))
            formatter.reset();
    }
    if (!formatter)
        return QString();
    std::array<UChar, 256> buffer{};
    const int32_t length =
        ureldatefmt_formatNumeric(formatter.get(), offset, chosen.unit, buffer.data(), buffer.size(), &status);
    if (U_FAILURE(status) || length <= 0)
        return QString();
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()), length);
}

QString text(const QDateTime& date, const QString& languageCode)
{
    return text(date, QDateTime::currentDateTimeUtc(), languageCode);
}

} // namespace ClipboardRelativeTime

} // namespace kelmar
