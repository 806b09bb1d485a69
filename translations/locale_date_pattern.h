#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace kelmar {

// Writes a local date and time with the copy date's pattern the build took from ICU for a
// language (LocaleTextsLayout::dateSkeleton), and that pattern's month names, day periods
// and digits: the same text ICU's formatter gives, without opening ICU (which costs
// megabytes of memory).
namespace LocaleDatePattern {

// `localMoment` in local time, `locale` an ICU locale ("en", "zh_Hant"). A null string
// when the tables cannot write it: a language without tables or with a pattern or
// calendar they do not cover, or a year outside the covered ones.
QString format(const QDateTime& localMoment, const QByteArray& locale);

} // namespace LocaleDatePattern

} // namespace kelmar
