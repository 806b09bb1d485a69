#include "history-views/clipboard_date_format.h"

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
    const QByteArray locale = QString(languageCode).replace(QLatin1Char('-'), QLatin1Char('_')).toUtf8();
    UErrorCode status = U_ZERO_ERROR;
    // The medium styles: the month by name or number as the language prefers, seconds shown.
    std::unique_ptr<UDateFormat, FormatCloser> format(
        udat_open(UDAT_MEDIUM, UDAT_MEDIUM, locale.constData(), nullptr, -1, nullptr, -1, &status));
    if (U_SUCCESS(status) && format) {
        std::array<UChar, 256> buffer{};
        const int32_t length = udat_format(format.get(), static_cast<UDate>(moment.toMSecsSinceEpoch()),
                                           buffer.data(), buffer.size(), nullptr, &status);
        if (U_SUCCESS(status) && length > 0)
            return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()), length);
    }
    // Without ICU's data for the language: Qt's own long form for it.
    return QLocale(languageCode).toString(moment.toLocalTime(), QLocale::LongFormat);
}

} // namespace ClipboardDateFormat

} // namespace kelmar
