#include "widgets/clipboard_date_format.h"

#include "translations/locale_date_pattern.h"
#include "translations/locale_texts.h"
#include "translations/locale_texts_layout.h"

#include <QLocale>

#include <unicode/udat.h>

#include <array>
#include <memory>

namespace kelmar {

namespace ClipboardDateFormat {

namespace {

struct FormatCloser {
    void operator()(UDateFormat* format) const { udat_close(format); }
};

} // namespace

QString dateAndTime(const QDateTime& moment, const QString& languageCode)
{
    const QByteArray locale = LocaleTexts::icuLocale(languageCode);
    // The pattern and texts the build took from ICU, so that showing a date opens no ICU
    // formatter (which costs megabytes); ICU itself only for what they do not cover.
    const QString written = LocaleDatePattern::format(moment.toLocalTime(), locale);
    if (!written.isNull())
        return written;

    UErrorCode status = U_ZERO_ERROR;
    // Opening a format loads the language's patterns, which costs more than formatting:
    // each thread keeps the one it used last.
    thread_local QByteArray lastLocale;
    thread_local std::unique_ptr<UDateFormat, FormatCloser> format;
    if (!format || locale != lastLocale) {
        format.reset(LocaleTextsLayout::openDateFormat(locale.constData(), nullptr, &status));
        lastLocale = format ? locale : QByteArray();
    }
    if (format) {
        std::array<UChar, 256> buffer{};
        const int32_t length = udat_format(format.get(), static_cast<UDate>(moment.toMSecsSinceEpoch()),
                                           buffer.data(), buffer.size(), nullptr, &status);
        if (U_SUCCESS(status) && length > 0)
            return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()), length);
    }
    // Without ICU's data for the language: Qt's own long form for it.
    return QLocale(languageCode).toString(moment.toLocalTime(), QLocale::LongFormat);
}

QString abbreviatedDateAndShortTime(const QDateTime& moment, const QString& localeName)
{
    // Shown rarely (the login devices sheet): a formatter is opened for each call.
    const QByteArray locale = LocaleTexts::icuLocale(localeName);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UDateFormat, FormatCloser> format(
        udat_open(UDAT_SHORT, UDAT_MEDIUM, locale.constData(), nullptr, -1, nullptr, -1, &status));
    if (format && U_SUCCESS(status)) {
        std::array<UChar, 256> buffer{};
        const int32_t length = udat_format(format.get(), static_cast<UDate>(moment.toMSecsSinceEpoch()),
                                           buffer.data(), buffer.size(), nullptr, &status);
        if (U_SUCCESS(status) && length > 0)
            return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()), length);
    }
    const QLocale qtLocale(localeName);
    const QDateTime local = moment.toLocalTime();
    return qtLocale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + qtLocale.toString(local.time(), QLocale::ShortFormat);
}

} // namespace ClipboardDateFormat

} // namespace kelmar
