#include "platform/message_format.h"

#include "platform/ascii_characters.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <string_view>

namespace kelmar {

namespace {

// The conversions a placeholder may end with; none is a prefix of another.
constexpr std::array<std::u16string_view, 8> conversions{u"@", u"lld", u"ld", u"d", u"llu", u"lu", u"u", u"f"};

} // namespace

// Scanned by hand: formats are read for every row painted, and a compiled pattern
// would keep executable memory for the life of the program.
QList<FormatPlaceholder> formatPlaceholders(QStringView format)
{
    QList<FormatPlaceholder> found;
    for (qsizetype percent = format.indexOf(u'%'); percent >= 0; percent = format.indexOf(u'%', percent + 1)) {
        FormatPlaceholder placeholder;
        qsizetype cursor = percent + 1;
        // "%N$": N counted from 1, written without a leading zero.
        if (cursor < format.size() && isAsciiDigit(format[cursor]) && format[cursor] != u'0') {
            qsizetype digitsEnd = cursor + 1;
            while (digitsEnd < format.size() && isAsciiDigit(format[digitsEnd]))
                ++digitsEnd;
            if (digitsEnd < format.size() && format[digitsEnd] == u'$') {
                bool ok = false;
                const int number = format.mid(cursor, digitsEnd - cursor).toInt(&ok);
                if (ok)
                    placeholder.position = number;
                cursor = digitsEnd + 1;
            }
        }
        const QStringView rest = format.mid(cursor);
        const auto conversion = std::find_if(conversions.begin(), conversions.end(), [&rest](std::u16string_view candidate) {
            return rest.startsWith(QStringView(candidate));
        });
        if (conversion == conversions.end())
            continue;
        placeholder.start = percent;
        placeholder.length = cursor - percent + qsizetype(conversion->size());
        placeholder.conversion = QStringView(*conversion).toString();
        found.append(placeholder);
        percent += placeholder.length - 1;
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
