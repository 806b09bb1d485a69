#pragma once

#include <QDateTime>
#include <QString>

namespace kelmar {

// The age of a moment as words in a language ("5 minutes ago", "vor 5 Minuten"): the
// largest whole unit of the difference, in the language's own wording (full unit names).
namespace ClipboardRelativeTime {

// `languageCode` is an interface language code ("de", "pt-BR", "zh-Hans").
QString text(const QDateTime& date, const QDateTime& now, const QString& languageCode);
QString text(const QDateTime& date, const QString& languageCode);

// Seconds from `now` until the text of `date` changes (its count or its unit), in every
// language alike; at least a millisecond.
double secondsUntilChange(const QDateTime& date, const QDateTime& now);

} // namespace ClipboardRelativeTime

} // namespace kelmar
