#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <concepts>
#include <optional>
#include <type_traits>

// Marks an English runtime message (a status text shown later through the localisation
// layer): either a fixed text or a format with printf-style placeholders that the code
// fills itself. The text is listed in resources/ClipboardLocalizationAudit.json and
// translated in every table; the translation checker finds it by this marker.
#define KELMAR_MESSAGE(text) QStringLiteral(text)

namespace kelmar {

// One placeholder of a message format: "%" followed by an optional position ("2$")
// and one of the conversions "@", "lld", "ld", "d", "llu", "lu", "u", "f".
struct FormatPlaceholder final {
    qsizetype start = 0;        // index of the "%" in the format
    qsizetype length = 0;       // length of the whole placeholder
    std::optional<int> position; // the 1-based N of "%N$", absent for a plain placeholder
    QString conversion;          // "@", "lld", ...

    bool operator==(const FormatPlaceholder&) const = default;
};

// Every placeholder of a format, in order of appearance.
QList<FormatPlaceholder> formatPlaceholders(QStringView format);

// Fills the plain placeholders of an English format with the given texts in order.
// Positional placeholders are not used in English formats and stay as they are.
QString fillEnglishFormat(const QString& format, const QStringList& values);

namespace detail {
inline QString messageValueText(const QString& value) { return value; }
inline QString messageValueText(QStringView value) { return value.toString(); }
inline QString messageValueText(const char* value) { return QString::fromUtf8(value); }
template <std::integral T>
    requires(!std::is_same_v<T, bool> && !std::is_same_v<T, char>)
QString messageValueText(T value)
{
    return QString::number(value);
}
QString messageValueText(double value);
} // namespace detail

// Composes an English runtime message from a format and its values: texts as they
// are, integers in plain decimal, doubles in their shortest exact form. Write the
// format as a string literal right here so the translation checker can find it, e.g.
//   message = englishMessage("Saved %@ • %lld of %lld items", kindWord, count, limit);
// Every format used this way is listed in resources/ClipboardLocalizationAudit.json.
template <typename... Values>
QString englishMessage(const QString& format, const Values&... values)
{
    return fillEnglishFormat(format, QStringList{detail::messageValueText(values)...});
}

} // namespace kelmar
