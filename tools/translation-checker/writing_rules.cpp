/*
 * Checks every entry of one translation table against the writing rules of its language and
 * against the rules of the table's glossary, giving one report sentence per problem.
 * writingProblems first parses the glossary file through glossaryRules, if the file exists. It
 * then walks the entries in key order. The language code decides which helpers run: the ordinal
 * check for Chinese, Japanese and Korean, the middle-dot check for right-to-left tables and the
 * many-form check for Romance languages. Each helper returns nothing when the translation is fine.
 * A glossary that cannot be read or parsed adds one problem and leaves the rules empty, so the
 * language checks still run.
 */
#include "writing_rules.h"

#include "platform/localized_text.h"
#include "platform/message_format.h"
#include "report_text.h"
#include "translations/clipboard_language.h"
#include "translations/clipboard_plural_forms.h"

#include <QFile>

namespace kelmar::translation {
namespace {

// Every conversion except "@" (text) and "f" counts as a whole number, and partValues needs both
// sides of a pair to be one.
bool isNumberConversion(const QString& conversion)
{
    return conversion != QLatin1String("@") && conversion != QLatin1String("f");
}

// The 0-based value of each placeholder of a text, in order.
QList<int> valueIndexes(const QList<FormatPlaceholder>& placeholders)
{
    // A positional placeholder gives its position minus one ("%2$@" gives 1); a plain one gives
    // its own place in the list, so "%@ %lld" gives [0, 1].
    QList<int> indexes;
    for (qsizetype i = 0; i < placeholders.size(); ++i)
        indexes << (placeholders[i].position ? *placeholders[i].position - 1 : static_cast<int>(i));
    return indexes;
}

// The values of a key that are the part of a count pair: "%lld of %lld items" holds the
// part 53 of the total 50 000.
QList<int> partValues(const QString& key)
{
    const QList<FormatPlaceholder> placeholders = formatPlaceholders(key);
    const QList<int> indexes = valueIndexes(placeholders);
    QList<int> parts;
    // Each placeholder is compared with the next one, so the loop stops one short of the end. For
    // "%lld of %lld items" the first placeholder ends at 4, the next starts at 8, and the text
    // between is exactly " of ", so the result is [0].
    for (qsizetype i = 0; i + 1 < placeholders.size(); ++i) {
        const qsizetype end = placeholders[i].start + placeholders[i].length;
        if (isNumberConversion(placeholders[i].conversion) && isNumberConversion(placeholders[i + 1].conversion)
            && QStringView(key).mid(end, placeholders[i + 1].start - end) == u" of ")
            parts << indexes[i];
    }
    return parts;
}

bool writesCountsAsCJK(const QString& code)
{
    return code.startsWith(QLatin1String("zh")) || code == QLatin1String("ja") || code == QLatin1String("ko");
}

bool isRomance(const QString& code)
{
    const QString language = code.section(QLatin1Char('-'), 0, 0);
    return language == QLatin1String("es") || language == QLatin1String("fr") || language == QLatin1String("it")
           || language == QLatin1String("pt") || language == QLatin1String("ca");
}

// Parts are found in the English key and then looked up by value index in the translation, so a
// translation that reorders to "%2$lld … %1$lld" is still checked at the right placeholder. Only
// the first ordinal found is reported, numbered from 1.
std::optional<QString> ordinalPartProblem(const QString& key, const QString& translation)
{
    const QList<int> parts = partValues(key);
    if (parts.isEmpty())
        return std::nullopt;
    // The expressions are compiled once. The first matches a 第 that ends the text before the
    // placeholder; the second matches a counter word that starts the text after it.
    static const QRegularExpression ordinalBefore(QStringLiteral("第\\s*$"));
    static const QRegularExpression ordinalAfter(QStringLiteral("^\\s*(番目|件目|個目|个目|번째|째)"));
    const QList<FormatPlaceholder> placeholders = formatPlaceholders(translation);
    const QList<int> indexes = valueIndexes(placeholders);
    for (qsizetype i = 0; i < placeholders.size(); ++i) {
        if (!parts.contains(indexes[i]))
            continue;
        const FormatPlaceholder& placeholder = placeholders[i];
        const QString before = translation.left(placeholder.start);
        const QString after = translation.mid(placeholder.start + placeholder.length);
        if (ordinalBefore.match(before).hasMatch() || ordinalAfter.match(after).hasMatch())
            return QStringLiteral("writes the part of the count pair (value %1) as an ordinal, which reads as "
                                  "\"item no. 53 (of 50)\"; write the count and its total, as in \"53/50\"")
                .arg(indexes[i] + 1);
    }
    return std::nullopt;
}

std::optional<QString> dotAfterNumberProblem(const QString& translation)
{
    // Only whole-number placeholders, plain or positional, are matched, with any whitespace before
    // the dot; "%@ ·" and "%f ·" pass.
    static const QRegularExpression dotAfterNumber(QStringLiteral("%(\\d+\\$)?(lld|ld|d|llu|lu|u)\\s*·"));
    if (!dotAfterNumber.match(translation).hasMatch())
        return std::nullopt;
    return QStringLiteral("puts a middle dot after a number (beside Arabic-Indic digits it reads as the digit "
                          "zero); separate a count with the comma «،»");
}

std::optional<QString> manyFormProblem(const QString& translation)
{
    // Only the forms in category "many" are tested, and the first form without the joining word is
    // reported.
    const auto choices = ClipboardPluralForms::choices(translation);
    if (!choices)
        return std::nullopt; // reported with the plural forms
    // Accepts "de" or "di" followed by whitespace, when it comes at the start or after whitespace,
    // a placeholder's "%" or "$", or a lower-case letter; "d’" or "d'" is accepted anywhere. "%lld
    // millones de elementos" passes and "%lld elementos" does not.
    static const QRegularExpression joined(QStringLiteral("(^|[\\s%$a-z])(de|di)\\s|d[’']"));
    for (const ClipboardPluralChoice& choice : *choices) {
        for (const auto& [category, form] : choice.forms) {
            if (category == QLatin1String("many") && !joined.match(form).hasMatch())
                return QStringLiteral("writes the many form \"%1\" without de, di or d’ before its noun").arg(form);
        }
    }
    return std::nullopt;
}

// The paragraphs of an English text and of its translation side by side, when both have
// as many (the sections of the legal documents); else the two whole texts.
QList<std::pair<QString, QString>> alignedParagraphs(const QString& english, const QString& translation)
{
    // A text with no blank line splits into one part, so a single-paragraph pair is the whole
    // texts either way. If the English has three parts and the translation two, one pair of whole
    // texts is returned.
    const QString separator = QStringLiteral("\n\n");
    const QStringList englishParts = english.split(separator);
    const QStringList translatedParts = translation.split(separator);
    QList<std::pair<QString, QString>> pairs;
    if (englishParts.size() != translatedParts.size())
        return {{english, translation}};
    for (qsizetype i = 0; i < englishParts.size(); ++i)
        pairs.append({englishParts[i], translatedParts[i]});
    return pairs;
}

} // namespace

// Lines are trimmed, so indented bullets and headings count. Any "## " heading other than the two
// exact ones ends the current section. Under "Never", a line that is not a bullet of the right
// form is skipped. Under "Always", any line starting with "-" must have both patterns, or the
// whole glossary is refused.
std::optional<GlossaryRules> glossaryRules(const QString& glossaryText, QString* problem)
{
    enum class Section { other, never, always };
    static const QRegularExpression refusalBullet(QStringLiteral("^-\\s+`([^`]+)`\\s*(?:—|:)?\\s*(.*)$"));
    static const QRegularExpression requirementBullet(
        QStringLiteral("^-\\s+`([^`]+)`\\s*(?:→|->)\\s*`([^`]+)`\\s*(?:—|:)?\\s*(.*)$"));
    GlossaryRules rules;
    Section section = Section::other;
    // Unicode properties make classes such as \w and \b cover non-Latin letters. On failure the
    // 1-based line and Qt's error text go to problem, when one is given.
    const auto compiled = [&](const QString& pattern, int line) -> std::optional<QRegularExpression> {
        QRegularExpression expression(pattern, QRegularExpression::UseUnicodePropertiesOption);
        if (expression.isValid())
            return expression;
        if (problem)
            *problem = QStringLiteral("line %1: the pattern `%2` is not a valid regular expression (%3)")
                           .arg(line)
                           .arg(pattern, expression.errorString());
        return std::nullopt;
    };
    // Trailing dots are dropped because the reason is placed inside a report sentence that
    // writingProblems ends with its own ".".
    const auto reason = [](QString why) {
        why = why.trimmed();
        while (why.endsWith(QLatin1Char('.')))
            why.chop(1);
        return why;
    };
    const QStringList lines = glossaryText.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        const int number = static_cast<int>(i + 1);
        if (line.startsWith(QLatin1String("## "))) {
            section = line == QLatin1String("## Never in this table")    ? Section::never
                      : line == QLatin1String("## Always in this table") ? Section::always
                                                                          : Section::other;
            continue;
        }
        if (section == Section::never) {
            const QRegularExpressionMatch match = refusalBullet.match(line);
            if (!match.hasMatch())
                continue;
            const auto pattern = compiled(match.captured(1), number);
            if (!pattern)
                return std::nullopt;
            rules.refusals << GlossaryRefusal{*pattern, reason(match.captured(2)), number};
        } else if (section == Section::always && line.startsWith(QLatin1Char('-'))) {
            const QRegularExpressionMatch match = requirementBullet.match(line);
            if (!match.hasMatch()) {
                if (problem)
                    *problem = QStringLiteral("line %1: an \"Always\" rule needs two patterns: "
                                              "- `english` → `translation` — why")
                                   .arg(number);
                return std::nullopt;
            }
            const auto english = compiled(match.captured(1), number);
            // The translation pattern is compiled only when the English one compiled, so problem
            // keeps the message of the first pattern that failed.
            const auto translation = english ? compiled(match.captured(2), number) : std::nullopt;
            if (!translation)
                return std::nullopt;
            rules.requirements << GlossaryRequirement{*english, *translation, reason(match.captured(3)), number};
        }
    }
    return rules;
}

QStringList writingProblems(const QString& tablePath, const QString& languageCode,
                            const QMap<QString, QString>& entries, const QMap<QString, int>& lines,
                            const QString& glossaryPath)
{
    QStringList problems;
    GlossaryRules rules;
    // A missing glossary means no glossary rules and no problem. A file that exists but does not
    // open leaves reason empty, which gives the wording "it could not be read".
    QFile glossary(glossaryPath);
    if (glossary.exists()) {
        QString reason;
        const auto read = glossary.open(QIODevice::ReadOnly) ? glossaryRules(QString::fromUtf8(glossary.readAll()), &reason)
                                                             : std::optional<GlossaryRules>();
        if (!read)
            problems << QStringLiteral("%1 cannot be used: %2.")
                            .arg(glossaryPath, reason.isEmpty() ? QStringLiteral("it could not be read") : reason);
        else
            rules = *read;
    }

    // The three language flags are worked out once per table, not per entry. isRomance takes the
    // code's part before "-", so "es-MX" and "pt-BR" count.
    const bool cjk = writesCountsAsCJK(languageCode);
    const bool rightToLeft = ClipboardLanguage::layoutDirection(languageCode) == Qt::RightToLeft;
    const bool romance = isRomance(languageCode);
    for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry) {
        const QString& translation = entry.value();
        QStringList found;
        // Each helper adds an empty string when it finds nothing; these are dropped at the loop
        // below, so one entry's problems keep their order: language checks, then refusals, then
        // requirements.
        if (cjk)
            found << ordinalPartProblem(englishTextOf(entry.key()), translation).value_or(QString());
        if (rightToLeft)
            found << dotAfterNumberProblem(translation).value_or(QString());
        if (romance)
            found << manyFormProblem(translation).value_or(QString());
        for (const GlossaryRefusal& refusal : rules.refusals) {
            const QRegularExpressionMatch match = refusal.pattern.match(translation);
            // Each refusal reports only its first match in a translation.
            if (match.hasMatch())
                found << QStringLiteral("writes \"%1\", which the glossary refuses (Glossary.md:%2): %3")
                             .arg(match.captured(0), QString::number(refusal.line), refusal.why);
        }
        for (const GlossaryRequirement& requirement : rules.requirements) {
            for (const auto& [english, translated] : alignedParagraphs(englishTextOf(entry.key()), translation)) {
                const QRegularExpressionMatch named = requirement.english.match(english);
                if (named.hasMatch() && !requirement.translation.match(translated).hasMatch()) {
                    found << QStringLiteral("names \"%1\" without the word the glossary asks for (Glossary.md:%2): %3")
                                 .arg(named.captured(0), QString::number(requirement.line), requirement.why);
                    // One report per requirement per entry, even when several paragraphs miss the
                    // word.
                    break;
                }
            }
        }
        for (const QString& problem : found) {
            if (!problem.isEmpty())
                problems << QStringLiteral("%1:%2: the translation of %3 %4.")
                                .arg(tablePath)
                                .arg(lines.value(entry.key()))
                                .arg(quotedForReport(entry.key()), problem);
        }
    }
    return problems;
}

} // namespace kelmar::translation
