#include "platform/message_format.h"

#include <QLocale>
#include <QRegularExpression>

namespace kelmar {

QList<FormatPlaceholder> formatPlaceholders(QStringView format)
{
    static const QRegularExpression pattern(QStringLiteral(R"(%([1-9][0-9]*\$)?(@|lld|ld|d|llu|lu|u|f))"));
    QList<FormatPlaceholder> found;
    auto matches = pattern.globalMatch(format);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        FormatPlaceholder placeholder;
        placeholder.start = match.capturedStart(0);
        placeholder.length = match.capturedLength(0);
        if (match.hasCaptured(1)) {
            bool ok = false;
            const int number = match.capturedView(1).chopped(1).toInt(&ok);
            if (ok)
                placeholder.position = number;
        }
        placeholder.conversion = match.captured(2);
        found.append(placeholder);
    }
    return found;
}

QString fillEnglishFormat(const QString& format, const QStringList& values)
{
    QList<FormatPlaceholder> plain;
    for (const FormatPlaceholder& placeholder : formatPlaceholders(format)) {
        if (!placeholder.position)
            plain.append(placeholder);
    }
    Q_ASSERT_X(plain.size() == values.size(), "fillEnglishFormat",
               "the number of values must match the placeholders of the format");
    QString result = format;
    // From the last placeholder back, so the earlier positions stay valid.
    for (qsizetype i = plain.size() - 1; i >= 0; --i) {
        if (i >= values.size())
            continue;
        result.replace(plain[i].start, plain[i].length, values[i]);
    }
    return result;
}

namespace detail {
QString messageValueText(double value)
{
    return QLocale::c().toString(value, 'f', QLocale::FloatingPointShortest);
}
} // namespace detail

} // namespace kelmar
