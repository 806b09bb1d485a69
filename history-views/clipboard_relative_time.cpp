#include "history-views/clipboard_relative_time.h"

#include "translations/locale_texts.h"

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
    const auto& units = LocaleTextsLayout::relativeUnits;
    size_t chosen = units.size() - 1;
    for (size_t index = 0; index < units.size(); ++index)
        if (magnitude >= units[index].seconds) {
            chosen = index;
            break;
        }
    const double count = std::floor(magnitude / units[chosen].seconds);

    const QByteArray locale = LocaleTexts::icuLocale(languageCode);
    // The texts the build took from ICU, so that drawing the rows opens no ICU formatter
    // (which costs megabytes); ICU itself only for what they do not hold.
    const QString written = LocaleTexts::relativeTime(locale, static_cast<int>(chosen), count, seconds >= 0);
    if (!written.isNull())
        return written;

    const double offset = seconds >= 0 ? -count : count;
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
        ureldatefmt_formatNumeric(formatter.get(), offset, units[chosen].unit, buffer.data(), buffer.size(), &status);
    if (U_FAILURE(status) || length <= 0)
        return QString();
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()), length);
}

double secondsUntilChange(const QDateTime& date, const QDateTime& now)
{
    constexpr double shortest = 0.001;
    const double seconds = date.msecsTo(now) / 1000.0;
    const double magnitude = std::fabs(seconds);
    const auto& units = LocaleTextsLayout::relativeUnits;
    size_t chosen = units.size() - 1;
    for (size_t index = 0; index < units.size(); ++index)
        if (magnitude >= units[index].seconds) {
            chosen = index;
            break;
        }
    const double unit = units[chosen].seconds;
    const double count = std::floor(magnitude / unit);
    if (seconds < 0) // in the future (a clock set back): the count falls
        return std::max(magnitude - count * unit, shortest);
    // The next whole unit, or the next larger unit where that comes first.
    double next = (count + 1) * unit;
    if (chosen > 0)
        next = std::min(next, static_cast<double>(units[chosen - 1].seconds));
    return std::max(next - magnitude, shortest);
}

QString text(const QDateTime& date, const QString& languageCode)
{
    return text(date, QDateTime::currentDateTimeUtc(), languageCode);
}

} // namespace ClipboardRelativeTime

} // namespace kelmar
