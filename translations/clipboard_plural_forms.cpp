/*
 * Resolves plural choices of the form "{N|one:…|other:…}" in translated texts. `category` maps a
 * count to a plural category using `PluralCategoryTable`, whose rows are keyed by locale and hold
 * one letter per small count plus one for multiples of a million. `choices` parses and checks
 * every choice in a text. `resolve` replaces each choice with the form for the category of its
 * counted number. `withForm` forces one choice to a given category and sets every other choice to
 * "other".
 */
#include "translations/clipboard_plural_forms.h"

#include "translations/plural_category_table.h"

#include <cstring>

namespace kelmar {
namespace {

const QStringList& pluralCategoryOrder()
{
    static const QStringList order = {QStringLiteral("zero"), QStringLiteral("one"), QStringLiteral("two"),
                                      QStringLiteral("few"), QStringLiteral("many"), QStringLiteral("other")};
    return order;
}

// Any letter not listed, including 'x', reads as "other".
QString pluralCategoryName(char letter)
{
    switch (letter) {
    case 'z': return QStringLiteral("zero");
    case 'o': return QStringLiteral("one");
    case 't': return QStringLiteral("two");
    case 'f': return QStringLiteral("few");
    case 'm': return QStringLiteral("many");
    default: return QStringLiteral("other");
    }
}

const PluralCategoryTable::Row* pluralRow(const QString& languageCode)
{
    // Matches the whole locale exactly ("pt-BR" looks for "pt_BR"); there is no fallback to "pt",
    // so an unlisted code reads every count as "other".
    const QByteArray locale = QString(languageCode).replace(QLatin1Char('-'), QLatin1Char('_')).toUtf8();
    for (int index = 0; index < PluralCategoryTable::rowCount; ++index)
        if (std::strcmp(PluralCategoryTable::rows[index].locale, locale.constData()) == 0)
            return &PluralCategoryTable::rows[index];
    return nullptr;
}

// Reads one choice at `start` (a "{"); nothing, with the reason, when it is malformed.
std::optional<ClipboardPluralChoice> readPluralChoice(QStringView text, qsizetype start, QString* problem)
{
    // The first "}" after the start closes the choice, and a "{" inside it is rejected, so choices
    // never nest.
    const qsizetype end = text.indexOf(u'}', start);
    if (end < 0) {
        *problem = QStringLiteral("a plural choice is not closed with \"}\"");
        return std::nullopt;
    }
    const QStringView body = text.mid(start + 1, end - start - 1);
    if (body.contains(u'{')) {
        *problem = QStringLiteral("a plural choice holds a \"{\"");
        return std::nullopt;
    }
    const QList<QStringView> parts = body.split(u'|');
    bool numberOk = false;
    // The leading number is the 1-based index of the counted value, stored 0-based:
    // "{2|one:file|other:files}" counts the second value.
    const int value = parts.first().toInt(&numberOk);
    if (!numberOk || value < 1 || parts.size() < 2) {
        *problem = QStringLiteral("a plural choice must start with the number of its counted value and a \"|\"");
        return std::nullopt;
    }
    ClipboardPluralChoice choice;
    choice.start = start;
    choice.length = end - start + 1;
    choice.value = value - 1;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const qsizetype colon = parts[i].indexOf(u':');
        // A part without a colon gets a null category and is rejected. The form is everything
        // after the first colon, so forms may hold colons.
        const QString category = colon < 0 ? QString() : parts[i].left(colon).toString();
        if (!pluralCategoryOrder().contains(category)) {
            *problem = QStringLiteral("a plural form must be named zero, one, two, few, many or other");
            return std::nullopt;
        }
        for (const auto& [known, form] : choice.forms) {
            if (known == category) {
                *problem = QStringLiteral("a plural choice names the form %1 twice").arg(category);
                return std::nullopt;
            }
        }
        choice.forms.append({category, parts[i].mid(colon + 1).toString()});
    }
    if (choice.form(QStringLiteral("other")).isNull()) {
        *problem = QStringLiteral("a plural choice has no form other");
        return std::nullopt;
    }
    return choice;
}

} // namespace

// Falls back to "other" when the named form is absent, and to a null string when neither exists.
QString ClipboardPluralChoice::form(const QString& category) const
{
    for (const auto& [name, text] : forms)
        if (name == category)
            return text;
    for (const auto& [name, text] : forms)
        if (name == QLatin1String("other"))
            return text;
    return QString();
}

namespace ClipboardPluralForms {

QString category(const QString& languageCode, qint64 count)
{
    const PluralCategoryTable::Row* row = pluralRow(languageCode);
    if (!row)
        return QStringLiteral("other");
    // Negative counts use their absolute value. Counts below `smallCount` read their own letter,
    // multiples of a million read `million`, and any other count reads entry 100 plus its last two
    // digits.
    const qint64 n = count < 0 ? -count : count;
    if (n < PluralCategoryTable::smallCount)
        return pluralCategoryName(row->small[n]);
    if (n % 1000000 == 0)
        return pluralCategoryName(row->million);
    return pluralCategoryName(row->small[100 + n % 100]);
}

QStringList categoriesForCounts(const QString& languageCode)
{
    // "x" reads as "other", so "other" is always listed. The table's letters add their categories
    // in the fixed order zero, one, two, few, many, other.
    QString letters = QStringLiteral("x");
    if (const PluralCategoryTable::Row* row = pluralRow(languageCode))
        letters += QString::fromLatin1(row->small) + QLatin1Char(row->million);
    QStringList result;
    for (const QString& name : pluralCategoryOrder()) {
        for (const QChar letter : letters) {
            if (pluralCategoryName(letter.toLatin1()) == name) {
                result.append(name);
                break;
            }
        }
    }
    return result;
}

std::optional<QList<ClipboardPluralChoice>> choices(QStringView text, QString* problem)
{
    QString reason;
    QList<ClipboardPluralChoice> found;
    // Each scan resumes after the choice just read.
    for (qsizetype start = text.indexOf(u'{'); start >= 0; start = text.indexOf(u'{', start)) {
        auto choice = readPluralChoice(text, start, &reason);
        if (!choice) {
            if (problem)
                *problem = reason;
            return std::nullopt;
        }
        start += choice->length;
        found.append(std::move(*choice));
    }
    // The number of "}" must equal the number of choices, so a stray "}" outside any choice
    // rejects the text.
    if (text.count(u'}') != found.size()) {
        if (problem)
            *problem = QStringLiteral("a \"}\" closes no plural choice");
        return std::nullopt;
    }
    return found;
}

QString resolve(const QString& text, const QList<std::optional<qint64>>& numbers, const QString& languageCode)
{
    // Text without "{" is returned as is, and so is text whose choices are malformed, braces
    // included.
    if (!text.contains(u'{'))
        return text;
    const auto found = choices(text);
    if (!found)
        return text;
    QString result = text;
    // Choices are replaced back to front, so earlier starts stay valid.
    for (qsizetype i = found->size() - 1; i >= 0; --i) {
        const ClipboardPluralChoice& choice = (*found)[i];
        // A choice whose counted value is not a whole number, or lies beyond the list, takes
        // "other".
        const bool counted = choice.value < numbers.size() && numbers[choice.value].has_value();
        const QString name = counted ? category(languageCode, *numbers[choice.value]) : QStringLiteral("other");
        result.replace(choice.start, choice.length, choice.form(name));
    }
    return result;
}

QString withForm(const QString& text, const QList<ClipboardPluralChoice>& choices, qsizetype choiceIndex,
                 const QString& category)
{
    QString result = text;
    // A `choiceIndex` that matches no choice sets every choice to "other".
    for (qsizetype i = choices.size() - 1; i >= 0; --i) {
        const ClipboardPluralChoice& choice = choices[i];
        result.replace(choice.start, choice.length,
                       choice.form(i == choiceIndex ? category : QStringLiteral("other")));
    }
    return result;
}

} // namespace ClipboardPluralForms

} // namespace kelmar
