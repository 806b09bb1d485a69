/*
 * Translates English runtime messages into a stored language using templates built from audit-file
 * format strings. The constructor turns the keys into templates, longest first. `localize` opens
 * the language's bundle and tries the whole message as a key. Failing that, it finds the first
 * template whose literals fit the message and captures the values between them. Each value is
 * converted by its placeholder type, the plural choices of the translated format are resolved, and
 * `interpolate` fills the values in. Any value that cannot be read leaves the message in English.
 */
#include "translations/clipboard_message_localizer.h"

#include "translations/clipboard_language.h"
#include "translations/clipboard_language_bundle.h"
#include "translations/clipboard_plural_forms.h"
#include "translations/isolated_runs.h"
#include "platform/ascii_characters.h"
#include "platform/localized_text.h"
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
    // Captured "@" values are looked up here first, so "image" is translated as "Image"; other
    // values are looked up as they stand.
    static const QHash<QString, QString> map = {
        {QStringLiteral("text"), KELMAR_TEXT("Text")},
        {QStringLiteral("image"), KELMAR_TEXT("Image")},
        {QStringLiteral("word / rich text"), KELMAR_TEXT("Word / Rich Text")},
    };
    return map;
}

// A key without two adjacent ASCII letters (such as "%@: %@") makes no template, since its
// literals would fit almost any message.
bool hasTwoLettersInARow(const QString& key)
{
    for (qsizetype i = 1; i < key.size(); ++i)
        if (isAsciiLetter(key[i - 1]) && isAsciiLetter(key[i]))
            return true;
    return false;
}

std::optional<ClipboardMessageTemplate> buildTemplate(const QString& key)
{
    QList<FormatPlaceholder> placeholders;
    for (const FormatPlaceholder& placeholder : formatPlaceholders(key)) {
        // Only plain placeholders capture values; "%N$" placeholders are not taken as values.
        if (!placeholder.position)
            placeholders.append(placeholder);
    }
    if (placeholders.isEmpty() || !hasTwoLettersInARow(key))
        return std::nullopt;

    ClipboardMessageTemplate result;
    result.key = key;
    qsizetype literalStart = 0;
    for (const FormatPlaceholder& placeholder : placeholders) {
        // For example, "Copied %lld items" gives literals ["Copied ", " items"] and types ["lld"].
        result.literals.append(key.mid(literalStart, placeholder.start - literalStart));
        result.types.append(placeholder.conversion);
        literalStart = placeholder.start + placeholder.length;
    }
    result.literals.append(key.mid(literalStart));
    return result;
}

// True where a value may end: not between the two halves of a surrogate pair.
bool isCharacterBoundary(QStringView text, qsizetype position)
{
    // A position is rejected only when a high surrogate lies just before it and a low surrogate at
    // it.
    return position <= 0 || position >= text.size() || !text[position - 1].isHighSurrogate()
           || !text[position].isLowSurrogate();
}

// Fills `values` from `position` on, where value `piece - 1` starts and literal `piece`
// follows it. Each value takes at least one character and as few as it can, earlier
// values first, trying longer ones only when the rest cannot be matched.
bool matchValues(const QStringList& literals, QStringView text, qsizetype position, qsizetype piece,
                 QStringList& values)
{
    // `piece` indexes the literal that follows value `piece - 1`.
    const QString& literal = literals[piece];
    if (piece == literals.size() - 1) {
        // The last value runs up to the closing literal at the very end.
        const qsizetype end = text.size() - literal.size();
        if (end <= position || !text.endsWith(literal) || !isCharacterBoundary(text, end))
            return false;
        values.append(text.mid(position, end - position).toString());
        return true;
    }
    // The search starts one past `position`, so each value has at least one character. Each later
    // occurrence of the literal is tried in turn. With literals ["", " of ", ""] and text "a of b
    // of c", the values are "a" and "b of c".
    for (qsizetype end = text.indexOf(literal, position + 1); end >= 0; end = text.indexOf(literal, end + 1)) {
        if (!isCharacterBoundary(text, end))
            continue;
        values.append(text.mid(position, end - position).toString());
        if (matchValues(literals, text, end + literal.size(), piece + 1, values))
            return true;
        // The guess did not let the rest match, so it is dropped before the next occurrence is
        // tried.
        values.removeLast();
    }
    return false;
}

std::optional<qint64> parseWholeNumber(const QString& text)
{
    // One leading sign is allowed and only ASCII digits may follow; `toLongLong`'s flag rejects
    // values beyond qint64.
    const QStringView digits = text.startsWith(u'+') || text.startsWith(u'-') ? QStringView(text).mid(1) : text;
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), isAsciiDigit))
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

std::optional<QStringList> ClipboardMessageTemplate::values(const QString& text) const
{
    // A template needs at least one placeholder between two literals, and the message must begin
    // with the first literal.
    if (literals.size() < 2 || !text.startsWith(literals.first()))
        return std::nullopt;
    QStringList found;
    if (!matchValues(literals, text, literals.first().size(), 1, found))
        return std::nullopt;
    return found;
}

ClipboardMessageLocalizer::ClipboardMessageLocalizer(const QStringList& auditKeys)
{
    QStringList sorted = auditKeys;
    // The sort is stable and counts code points, longest first, with ties in audit order. A long
    // format is therefore tried before a shorter one that could also fit its messages.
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
    // Parsing without exceptions gives a discarded value for invalid JSON instead of throwing.
    const auto document = nlohmann::json::parse(json.constBegin(), json.constEnd(), nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return std::nullopt;
    const auto keys = document.find("keys");
    if (keys == document.end() || !keys->is_array())
        return std::nullopt;
    QStringList result;
    for (const auto& key : *keys) {
        // A single non-string entry rejects the whole list.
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
    return localize(text, language, resources, 0);
}

QString ClipboardMessageLocalizer::localize(const QString& text, const QString& language,
                                            const std::optional<QString>& resources, int depth) const
{
    // The bundle is opened on every call. Without a folder, `translate` returns each key
    // unchanged, so only number formatting changes the message.
    const auto bundle = ClipboardLanguageBundle::open(language, resources);
    const auto translate = [&bundle](const QString& key) {
        return bundle ? bundle->localizedString(key, key) : key;
    };

    const QString whole = translate(text);
    // Only a translation that differs from the text counts. A key translated to itself goes on to
    // template matching.
    if (whole != text)
        return whole;

    const ClipboardMessageTemplate* matched = nullptr;
    QStringList values;
    // The first fitting template wins, in the constructor's longest-first order.
    for (const ClipboardMessageTemplate& candidate : templates_) {
        if (auto found = candidate.values(text)) {
            matched = &candidate;
            values = std::move(*found);
            break;
        }
    }
    if (!matched)
        return text;

    const QLocale locale = ClipboardLanguage::locale(language);
    const bool rightToLeft = ClipboardLanguage::layoutDirection(language) == Qt::RightToLeft;
    const auto isolate = [rightToLeft](const QString& value) {
        return rightToLeft ? IsolatedRuns::isolate(value) : value;
    };
    QStringList arguments;
    QList<std::optional<qint64>> numbers;
    for (qsizetype i = 0; i < matched->types.size(); ++i) {
        const QString& captured = values[i];
        const QString& type = matched->types[i];
        numbers.append(std::nullopt);
        // A text value is translated as a key. If it has no translation and `depth` is below 3, it
        // is localised in turn as a message of its own.
        if (type == QLatin1String("@")) {
            const QString word = wordMap().value(captured, captured);
            const QString translated = translate(word);
            arguments.append(isolate(translated != word || depth >= 3 ? translated
                                                                       : localize(word, language, resources, depth + 1)));
            continue;
        }
        // A value that does not parse as a double falls through to the whole-number parse below.
        if (type == QLatin1String("f")) {
            bool ok = false;
            const double value = captured.toDouble(&ok);
            if (ok) {
                arguments.append(isolate(locale.toString(value, 'f', QLocale::FloatingPointShortest)));
                continue;
            }
        }
        // Every other type, and an unparsable "f" value, must be a whole number; otherwise the
        // whole message stays English. Only these entries of `numbers` hold a value for plural
        // choices.
        const auto number = parseWholeNumber(captured);
        if (!number)
            return text;
        numbers.last() = number;
        arguments.append(isolate(locale.toString(*number)));
    }
    // Plural choices are resolved in the translated format, with `numbers` indexed by capture
    // order.
    const QString format = ClipboardPluralForms::resolve(translate(matched->key), numbers, language);
    return interpolate(format, arguments).value_or(text);
}

std::optional<QString> ClipboardMessageLocalizer::interpolate(const QString& format, const QStringList& arguments)
{
    const QList<FormatPlaceholder> placeholders = formatPlaceholders(format);
    QString result = format;
    // Placeholders are replaced from last to first, so the start of each earlier placeholder stays
    // valid.
    for (qsizetype i = placeholders.size() - 1; i >= 0; --i) {
        const FormatPlaceholder& placeholder = placeholders[i];
        // A plain placeholder takes the argument at its own index among all placeholders. "%2$@
        // from %1$@" with ["a", "b"] gives "b from a".
        const qsizetype index = placeholder.position ? *placeholder.position - 1 : i;
        if (index < 0 || index >= arguments.size())
            return std::nullopt;
        result.replace(placeholder.start, placeholder.length, arguments[index]);
    }
    return result;
}

} // namespace kelmar
