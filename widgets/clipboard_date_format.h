#pragma once

#include <QDateTime>
#include <QString>

namespace kelmar {

namespace ClipboardDateFormat {

// A copy date: year, abbreviated month, day, hours, minutes and seconds, written the way
// the language writes them (its own order, month abbreviation, digits and clock), in the
// local time zone: "Jan 5, 2024, 3:04:05 PM", "5. Jan. 2024, 15:04:05",
// "2024年1月5日 15:04:05". `languageCode` is an interface language code ("de", "pt-BR",
// "zh-Hans").
QString dateAndTime(const QDateTime& moment, const QString& languageCode);

// The abbreviated date and the short time of a locale ("Mar 4, 2025, 8:15 AM",
// "04.03.2025, 08:15", "2025/03/04 8:15"), in the local time zone. `localeName` is a
// locale name such as QLocale::name() gives ("en_US", "de_DE").
QString abbreviatedDateAndShortTime(const QDateTime& moment, const QString& localeName);

} // namespace ClipboardDateFormat

} // namespace kelmar
