/*
 * Builds one quoted Exec argument from free text, and reads an entry's program back with only the
 * doubled percent sign undone. Quoting refuses control characters and empty text rather than
 * altering them.
 */
#include "platform/desktop_entry_exec.h"

#include "platform/desktop_entry.h"

namespace kelmar {

std::optional<QString> quotedExecArgument(const QString& argument)
{
    if (argument.isEmpty())
        return std::nullopt;
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c.category() == QChar::Other_Control)
            return std::nullopt;
        switch (c.unicode()) {
        case '"':
        case '`':
        case '$':
            quoted += u'\\';
            quoted += c;
            break;
        case '\\':
            // The quoting escape (\\), then the string-value escape of each backslash.
            quoted += QStringLiteral("\\\\\\\\");
            break;
        // Example: the text 50%off becomes "50%%off" inside the quotes.
        case '%':
            quoted += QStringLiteral("%%");
            break;
        default:
            quoted += c;
        }
    }
    quoted += u'"';
    return quoted;
}

QString execProgramPath(const DesktopEntry& entry)
{
    return QString(entry.program).replace(QStringLiteral("%%"), QStringLiteral("%"));
}

} // namespace kelmar
