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

} // namespace ClipboardRelativeTime

} // namespace kelmar
