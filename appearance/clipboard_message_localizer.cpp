/*
 * Translates messages that were built from English format strings with their values filled in. A
 * text is first looked up whole in the language's table. Failing that, it is matched against
 * templates built from the audit keys, longest keys first, each key's unnumbered placeholders
 * turned into lazy capture groups. The captured values are localised (words translated, numbers
 * written in the language's locale) and put into the translated key. A text that no template fits,
 * or whose values do not read as their placeholder types, comes back unchanged.
 */
#include "appearance/clipboard_message_localizer.h"

#include "appearance/clipboard_language.h"
#include "appearance/clipboard_language_bundle.h"
#include "platform/message_format.h"

#include <QFile>
#include <QHash>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace kelmar {
namespace {

// Lower-cased kind titles that reach messages as values, back to their keys.
const QHash<QString, QString>& wordMap()
{
    // Only these exact lower-case captures are mapped back; any other captured word is translated
    // as it stands.
    static const QHash<QString, QString> map = {
        {QStringLiteral("text"), QStringLiteral("Text")},
        {QStringLiteral("image"), QStringLiteral("Image")},
        {QStringLiteral("word / rich text"), QStringLiteral("Word / Rich Text")},
    };
    return map;
}

// Numbered placeholders (such as "%1$@") are left out and stay literal text in the pattern. E.g.
// "Copied %d items" gives ^Copied (.+?) items$ with its literals escaped, and the types ["d"].
std::optional<ClipboardMessageTemplate> buildTemplate(const QString& key)
{
    static const QRegularExpression twoLetters(QStringLiteral("[A-Za-z]{2}"));
    QList<FormatPlaceholder> placeholders;
    for (const FormatPlaceholder& placeholder : formatPlaceholders(key)) {
        if (!placeholder.position)
            placeholders.append(placeholder);
    }
    // Requiring two letters in a row keeps keys made almost wholly of placeholders, like "%@: %d",
    // from matching nearly any text.
    if (placeholders.isEmpty() || !twoLetters.match(key).hasMatch())
        return std::nullopt;

    ClipboardMessageTemplate result;
    result.key = key;
    QString pattern = QStringLiteral("^");
    qsizetype literalStart = 0;
    for (const FormatPlaceholder& placeholder : placeholders) {
        pattern += QRegularExpression::escape(key.mid(literalStart, placeholder.start - literalStart));
        pattern += QStringLiteral("(.+?)");
        result.types.append(placeholder.conversion);
        literalStart = placeholder.start + placeholder.length;
    }
    pattern += QRegularExpression::escape(key.mid(literalStart));
    pattern += QStringLiteral("$");
    // Dots match line breaks too, so a value that spans lines is still captured.
    result.expression = QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption);
    if (!result.expression.isValid())
        return std::nullopt;
    return result;
}

std::optional<qint64> parseWholeNumber(const QString& text)
{
    // The pattern rejects spaces, decimals and signs alone, which toLongLong might otherwise
    // accept; toLongLong then fails on values too big for qint64, e.g. "99999999999999999999".
    static const QRegularExpression decimal(QStringLiteral(R"(^[+-]?[0-9]+$)"));
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

ClipboardMessageLocalizer::ClipboardMessageLocalizer(const QStringList& auditKeys)
{
    QStringList sorted = auditKeys;
    // Longest keys first, counted in code points, so a key with more literal text is tried before
    // a shorter one that would also match; stable, so keys of equal length keep their order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return a.toUcs4().size() > b.toUcs4().size();
    });
    for (const QString& key : sorted) {
        if (auto built = buildTemplate(key))
            templates_.push_back(std::move(*built));
    }
}

std::optional<QStringList> ClipboardMessageLocalizer::auditKeys(const QByteArray& json)
{
    // Parsed without exceptions: anything but an object with a "keys" array gives nothing.
    const auto document = nlohmann::json::parse(json.constBegin(), json.constEnd(), nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return std::nullopt;
    const auto keys = document.find("keys");
    if (keys == document.end() || !keys->is_array())
        return std::nullopt;
    QStringList result;
    for (const auto& key : *keys) {
        // One non-string entry rejects the whole list rather than being skipped.
        if (!key.is_string())
            return std::nullopt;
        result.append(QString::fromStdString(key.get<std::string>()));
    }
    return result;
}

std::optional<QStringList> ClipboardMessageLocalizer::readAuditFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return auditKeys(file.readAll());
}

QString ClipboardMessageLocalizer::localize(const QString& text, const QString& language,
                                            const std::optional<QString>& resources) const
{
    const auto bundle = ClipboardLanguageBundle::open(language, resources);
    const auto translate = [&bundle](const QString& key) {
        return bundle ? bundle->localizedString(key, key) : key;
    };

    // A whole-text translation counts only when it differs from the text, so an entry mapping a
    // text to itself falls through to the templates.
    const QString whole = translate(text);
    if (whole != text)
        return whole;

    const ClipboardMessageTemplate* matched = nullptr;
    QRegularExpressionMatch match;
    for (const ClipboardMessageTemplate& candidate : templates_) {
        match = candidate.expression.match(text);
        if (match.hasMatch()) {
            matched = &candidate;
            break;
        }
    }
    if (!matched)
        return text;

    const QLocale locale = ClipboardLanguage::locale(language);
    QStringList arguments;
    for (qsizetype i = 0; i < matched->types.size(); ++i) {
        const int group = static_cast<int>(i) + 1;
        if (match.capturedStart(group) < 0)
            return text;
        const QString captured = match.captured(group);
        const QString& type = matched->types[i];
        if (type == QLatin1String("@")) {
            arguments.append(translate(wordMap().value(captured, captured)));
            continue;
        }
        // An "f" value is written in its shortest form for the locale, e.g. "1.5" becomes "1,5" in
        // German. A value that does not read as a double falls through to the whole-number parse
        // below.
        if (type == QLatin1String("f")) {
            bool ok = false;
            const double value = captured.toDouble(&ok);
            if (ok) {
                arguments.append(locale.toString(value, 'f', QLocale::FloatingPointShortest));
                continue;
            }
        }
        // Every other type must be a whole number: a "%d" capture of "1.5" sends the text back
        // unchanged.
        const auto number = parseWholeNumber(captured);
        if (!number)
            return text;
        arguments.append(locale.toString(*number));
    }
    // The arguments go in capture order. A translated key with numbered placeholders may reorder
    // them, and one that asks for more arguments than there are gives back the original text.
    return interpolate(translate(matched->key), arguments).value_or(text);
}

std::optional<QString> ClipboardMessageLocalizer::interpolate(const QString& format, const QStringList& arguments)
{
    const QList<FormatPlaceholder> placeholders = formatPlaceholders(format);
    QString result = format;
    // Placeholders are replaced from last to first, so each replacement leaves the starts of the
    // earlier ones where they were.
    for (qsizetype i = placeholders.size() - 1; i >= 0; --i) {
        const FormatPlaceholder& placeholder = placeholders[i];
        // A numbered placeholder takes its argument by number, others by their place among all
        // placeholders: "%2$@ von %1$@" with ["a", "b"] gives "b von a".
        const qsizetype index = placeholder.position ? *placeholder.position - 1 : i;
        if (index < 0 || index >= arguments.size())
            return std::nullopt;
        result.replace(placeholder.start, placeholder.length, arguments[index]);
    }
    return result;
}

} // namespace kelmar
