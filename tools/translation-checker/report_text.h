#pragma once

#include <QString>

namespace kelmar::translation {

// A key or translation as a problem report quotes it: on one line, cut to 90 characters.
inline QString quotedForReport(const QString& text)
{
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    if (shown.size() > 90)
        shown = shown.left(87) + QStringLiteral("...");
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

} // namespace kelmar::translation
