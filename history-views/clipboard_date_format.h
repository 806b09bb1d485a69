#pragma once

#include <QDateTime>
#include <QString>

namespace kelmar {

// A moment as a date and time written the way a language writes them (its own order,
// month names or numbers and clock), in the local time zone: "Jan 5, 2024, 3:04:05 PM",
// "05.01.2024, 15:04:05", "2024/01/05 15:04:05".
namespace ClipboardDateFormat {

// `languageCode` is an interface language code ("de", "pt-BR", "zh-Hans").
QString dateAndTime(const QDateTime& moment, const QString& languageCode);

} // namespace ClipboardDateFormat

} // namespace kelmar
