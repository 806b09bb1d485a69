/*
 * Checks an app's translation tables against the texts its source code marks for translation. The
 * source files are scanned first: marked texts go into one sorted map of used keys, and literals
 * shown unmarked are reported. Runtime messages are then checked against an audit file, whose keys
 * also join the map. Each `<code>.lproj/Localizable.strings` table is loaded, and each of its
 * values is checked for placeholders and plural forms against the key's English text. Once the map
 * is complete, used keys missing from tables and table or audit keys no source uses are reported.
 * Each table then gets label, writing and (for right-to-left languages) path-isolation checks. All
 * findings are collected as text in a CheckReport along with counts.
 */
#include "translation_checker.h"

#include "translations/clipboard_language.h"
#include "translations/clipboard_message_localizer.h"
#include "translations/clipboard_plural_forms.h"
#include "translations/localizable_strings.h"
#include "platform/localized_text.h"
#include "platform/message_format.h"
#include "distinct_labels.h"
#include "named_labels.h"
#include "report_text.h"
#include "source_scanner.h"
#include "writing_rules.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <map>
#include <set>

namespace kelmar::translation {
namespace {

// One key of a table with the line it was read on; a table keeps these in file order, so
// unused-key reports follow the file.
struct TableKey {
    QString key;
    int line = 0;
};

// One language's parsed table; code is the folder name with ".lproj" cut off, as in "de" from
// "de.lproj".
struct Table {
    QString code;
    QString path;
    QMap<QString, QString> entries;
    QList<TableKey> keys;     // in written order
    // For a key listed twice, both entries and lines hold the later occurrence, because insert
    // replaces; keys holds both.
    QMap<QString, int> lines; // the line of each key
};

// Each placeholder as (value index, conversion), or a problem.
std::optional<std::multiset<std::pair<int, QString>>> placeholderUses(const QString& format, QString* problem)
{
    // A multiset, so a value used twice counts twice and the order of placeholders in the text
    // does not matter: "%@ and %@" and "%2$@ and %1$@" both give {(0,"@"),(1,"@")}.
    std::multiset<std::pair<int, QString>> uses;
    const QList<FormatPlaceholder> placeholders = formatPlaceholders(format);
    bool plain = false;
    bool numbered = false;
    for (qsizetype i = 0; i < placeholders.size(); ++i) {
        const FormatPlaceholder& placeholder = placeholders[i];
        (placeholder.position ? numbered : plain) = true;
        const int index = placeholder.position ? *placeholder.position - 1 : static_cast<int>(i);
        uses.insert({index, placeholder.conversion});
    }
    // The caller must pass a non-null problem; it is written only on this failure.
    if (plain && numbered) {
        *problem = QStringLiteral("mixes plain and numbered placeholders");
        return std::nullopt;
    }
    return uses;
}

QString describeUse(const std::pair<int, QString>& use)
{
    // Always renders the numbered form, so (0,"@") reads "%1$@" even when the text wrote a plain
    // "%@".
    return QLatin1Char('%') + QString::number(use.first + 1) + QLatin1Char('$') + use.second;
}

// Why a marked key's translator's context ("Pinned|filter chip") cannot stand, or nothing.
// A runtime message has none: the layer that translates it knows it by its English.
std::optional<QString> contextProblem(const QString& key, MarkedKind kind)
{
    // A key with no bar has no context and passes, whatever its kind.
    const qsizetype bar = key.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return std::nullopt;
    if (kind == MarkedKind::message)
        return QStringLiteral("is a runtime message, which cannot carry a translator's context after \"|\"");
    // Rejects a bar at the start (no English), a bar at the end (no context), or a second bar.
    // "Pinned|filter chip" passes; "|chip", "Pinned|" and "a|b|c" fail.
    if (bar == 0 || bar == key.size() - 1 || key.indexOf(QLatin1Char('|'), bar + 1) >= 0)
        return QStringLiteral("needs an English text, one \"|\" and a translator's context after it");
    return std::nullopt;
}

QStringList sourceFiles(const QStringList& folders)
{
    QStringList files;
    for (const QString& folder : folders) {
        // A folder that is missing or is not a directory is skipped without a problem being
        // reported.
        if (!QFileInfo(folder).isDir())
            continue;
        QDirIterator it(folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
    }
    // Sorted so the files, and the problems found in them, come in the same order on every run.
    files.sort();
    return files;
}

// Whether a value problem for a table entry: the placeholders of every form its plural
// choices can take, and the forms the language needs for each counted value.
QStringList entryProblems(const QString& code, const QString& key, const QString& value)
{
    QString reason;
    // The function returns early on a malformed choice or a whole-text placeholder mismatch, since
    // the per-form checks would only repeat that problem.
    const auto choices = ClipboardPluralForms::choices(value, &reason);
    if (!choices)
        return {QStringLiteral("has a malformed plural choice: %1").arg(reason)};
    // The forms are checked once the text as a whole keeps the placeholders of its key.
    const QString other = ClipboardPluralForms::withForm(value, *choices, -1, QString());
    if (const auto problem = placeholderProblem(key, other))
        return {QStringLiteral("does not keep the placeholders of its key: %1").arg(*problem)};
    QStringList problems;
    // The categories this language's counts can fall into; a form named outside them is reported
    // and not checked further.
    const QStringList needed = ClipboardPluralForms::categoriesForCounts(code);
    for (qsizetype i = 0; i < choices->size(); ++i) {
        const ClipboardPluralChoice& choice = (*choices)[i];
        for (const auto& [category, form] : choice.forms) {
            if (!needed.contains(category)) {
                problems << QStringLiteral("has the plural form %1, which no count takes in this language").arg(category);
                continue;
            }
            // The "other" form is not checked form by form here.
            if (category == QLatin1String("other"))
                continue;
            // A form may leave out the number it counts ("one item"), nothing else.
            const auto formProblem =
                placeholderProblem(key, ClipboardPluralForms::withForm(value, *choices, i, category));
            // The exact message placeholderProblem gives when only the counted value's placeholder
            // is dropped. A form that loses just that one passes. Any other difference, including
            // an extra placeholder alongside it, changes the message and is reported.
            const QString leftOutNumber = QStringLiteral("missing placeholder %") + QString::number(choice.value + 1)
                                          + QLatin1Char('$') + countedConversion(key, choice.value);
            if (formProblem && *formProblem != leftOutNumber)
                problems << QStringLiteral("its plural form %1 does not keep the placeholders of its key: %2")
                                .arg(category, *formProblem);
        }
    }
    for (const int counted : countedValues(key)) {
        // With fewer than two categories, a language never needs forms; needed does not change
        // inside the loop, so the whole loop can stop.
        if (needed.size() < 2)
            break;
        // One choice of the value names every form; others may leave out forms that read
        // as their "other" form (a verb before the number, say).
        std::optional<QStringList> missing;
        // Of all choices on this value, the one lacking the fewest needed categories is kept. For
        // needed one, few, many, other and choices lacking {few, many} and {}, nothing is
        // reported.
        for (const ClipboardPluralChoice& choice : *choices) {
            if (choice.value != counted)
                continue;
            QStringList lacking;
            for (const QString& category : needed) {
                bool present = false;
                for (const auto& [name, form] : choice.forms)
                    present = present || name == category;
                if (!present)
                    lacking << category;
            }
            if (!missing || lacking.size() < missing->size())
                missing = lacking;
        }
        // No choice exists for this counted value, so the sentence cannot vary with the count.
        if (!missing) {
            problems << QStringLiteral("counts value %1 but has no plural choice for it (this language needs the forms %2)")
                            .arg(counted + 1)
                            .arg(needed.join(QStringLiteral(", ")));
            continue;
        }
        if (!missing->isEmpty())
            problems << QStringLiteral("lacks the plural forms %1 of value %2").arg(missing->join(QStringLiteral(", ")))
                            .arg(counted + 1);
    }
    return problems;
}

// In a right-to-left table a path written into a text ("/etc/machine-id", "~/Applications",
// "$XDG_DATA_HOME/com.kelmar.clipboard") is isolated like every inserted value, or its
// slashes and dots are reordered with the sentence around it.
QStringList unisolatedPathProblems(const Table& table)
{
    // A path is one or more "/segment" parts, optionally led by $NAME or ~; a segment cannot end
    // in a dot, so a sentence's full stop stays outside. The lookbehind skips slashes inside a
    // word, so "and/or" is not a path.
    static const QRegularExpression path(
        QStringLiteral("(?<![\\w/])((?:\\$[A-Za-z_]+|~)?(?:/[A-Za-z0-9_.\\-]*[A-Za-z0-9_\\-])+)"));
    QStringList problems;
    for (auto entry = table.entries.cbegin(); entry != table.entries.cend(); ++entry) {
        const QString& value = entry.value();
        for (auto match = path.globalMatch(value); match.hasNext();) {
            const QRegularExpressionMatch found = match.next();
            // Counts isolates opened by U+2066, U+2067 or U+2068 and closed by U+2069 before the
            // path starts.
            int open = 0;
            for (qsizetype i = 0; i < found.capturedStart(1); ++i) {
                const char16_t c = value[i].unicode();
                if (c == 0x2066 || c == 0x2067 || c == 0x2068)
                    ++open;
                else if (c == 0x2069 && open > 0)
                    --open;
            }
            const qsizetype end = found.capturedEnd(1);
            if (open == 0 || end >= value.size() || value[end] != QChar(0x2069))
                problems << QStringLiteral("%1:%2: the translation of %3 writes the path %4 without isolating it "
                                           "(U+2068 … U+2069).")
                                .arg(table.path)
                                .arg(table.lines.value(entry.key()))
                                .arg(quotedForReport(entry.key()), quotedForReport(found.captured(1)));
        }
    }
    return problems;
}

} // namespace

// A placeholder counts its value when a space and a word follow it, unless its conversion is "@"
// or "f". "%lld items" gives [0]; "%lld of %lld items" gives [1].
QList<int> countedValues(const QString& key)
{
    QList<int> counted;
    const QList<FormatPlaceholder> placeholders = formatPlaceholders(key);
    for (qsizetype i = 0; i < placeholders.size(); ++i) {
        const FormatPlaceholder& placeholder = placeholders[i];
        if (placeholder.conversion == QLatin1String("@") || placeholder.conversion == QLatin1String("f"))
            continue;
        const qsizetype after = placeholder.start + placeholder.length;
        // At least one letter must follow the space, so a number at the end or before punctuation
        // is not counted.
        if (after + 1 >= key.size() || key[after] != u' ' || !key[after + 1].isLetter())
            continue;
        qsizetype wordEnd = after + 1;
        while (wordEnd < key.size() && key[wordEnd].isLetter())
            ++wordEnd;
        // "%lld of %lld items": the first number is a part, the total is counted.
        if (QStringView(key).mid(after + 1, wordEnd - after - 1) == u"of")
            continue;
        // Indexed the same way as placeholderUses, so the results match
        // ClipboardPluralChoice::value and the indexes in problem messages.
        counted << (placeholder.position ? *placeholder.position - 1 : static_cast<int>(i));
    }
    return counted;
}

QString countedConversion(const QString& key, int value)
{
    const QList<FormatPlaceholder> placeholders = formatPlaceholders(key);
    // The value is taken as an index into the placeholders in written order; an index out of range
    // gives an empty conversion.
    return value >= 0 && value < placeholders.size() ? placeholders[value].conversion : QString();
}

// Returns nothing when the key and the translation use the same multiset of (value, conversion);
// "%@ copied" matches "%1$@ kopiert".
std::optional<QString> placeholderProblem(const QString& key, const QString& translation)
{
    QString problem;
    const auto expected = placeholderUses(key, &problem);
    if (!expected)
        return QStringLiteral("its key %1").arg(problem);
    const auto found = placeholderUses(translation, &problem);
    if (!found)
        return QStringLiteral("it %1").arg(problem);
    if (*expected == *found)
        return std::nullopt;

    QStringList missing;
    QStringList extra;
    // Each expected use removes one matching use from a copy, so duplicates pair one for one: "%@
    // %@" against "%1$@ %1$@" reports missing %2$@ and unexpected %1$@.
    std::multiset<std::pair<int, QString>> rest = *found;
    for (const auto& use : *expected) {
        const auto match = rest.find(use);
        if (match == rest.end())
            missing << describeUse(use);
        else
            rest.erase(match);
    }
    for (const auto& use : rest)
        extra << describeUse(use);
    QStringList parts;
    if (!missing.isEmpty())
        parts << QStringLiteral("missing placeholder %1").arg(missing.join(QStringLiteral(", ")));
    if (!extra.isEmpty())
        parts << QStringLiteral("unexpected placeholder %1").arg(extra.join(QStringLiteral(", ")));
    return parts.join(QStringLiteral("; "));
}

CheckReport checkTranslations(const QString& resourcesFolder, const QStringList& sourceFolders)
{
    CheckReport report;

    // The texts the code marks.
    std::map<QString, MarkedText> used; // first place each text is used
    QSet<QString> messages;
    for (const QString& path : sourceFiles(sourceFolders)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            report.problems << QStringLiteral("%1 could not be read.").arg(path);
            continue;
        }
        const ScanResult scan = scanSource(file.readAll(), path);
        for (const ScanProblem& problem : scan.problems)
            report.problems << QStringLiteral("%1:%2: %3.").arg(problem.file).arg(problem.line).arg(problem.detail);
        for (const ShownLiteral& shown : scan.unmarked)
            report.problems << QStringLiteral("%1:%2: the text %3 is shown to the user without going through the "
                                              "translation tables (mark it, or KELMAR_AS_IS for a name or data).")
                                   .arg(shown.file).arg(shown.line).arg(quotedForReport(shown.text));
        for (const MarkedText& text : scan.texts) {
            // An empty or malformed key is reported and left out of used, so it is never looked up
            // in the tables.
            if (text.text.isEmpty()) {
                report.problems << QStringLiteral("%1:%2: a marked text is empty.").arg(text.file).arg(text.line);
                continue;
            }
            if (const auto problem = contextProblem(text.text, text.kind)) {
                report.problems << QStringLiteral("%1:%2: the key %3 %4.")
                                       .arg(text.file).arg(text.line).arg(quotedForReport(text.text), *problem);
                continue;
            }
            used.emplace(text.text, text);
            if (text.kind == MarkedKind::message)
                messages.insert(text.text);
        }
    }

    // The audit file.
    const QString auditPath = resourcesFolder + QStringLiteral("/ClipboardLocalizationAudit.json");
    const auto auditKeys = ClipboardMessageLocalizer::readAuditFile(auditPath);
    QSet<QString> audit;
    if (!auditKeys) {
        report.problems << QStringLiteral("%1 is missing or is not an object with an array of strings \"keys\".")
                               .arg(auditPath);
    } else {
        for (const QString& key : *auditKeys) {
            if (audit.contains(key))
                report.problems << QStringLiteral("The audit file lists %1 twice.").arg(quotedForReport(key));
            audit.insert(key);
            used.emplace(key, MarkedText{key, MarkedKind::message, auditPath, 0});
        }
    }
    report.auditKeys = static_cast<int>(audit.size());
    QStringList sortedMessages(messages.begin(), messages.end());
    sortedMessages.sort();
    for (const QString& message : sortedMessages) {
        if (!audit.contains(message)) {
            // Every message was emplaced into used while scanning, so at() finds it.
            const MarkedText& where = used.at(message);
            report.problems << QStringLiteral("%1:%2: the runtime message %3 is not listed in the audit file.")
                                   .arg(where.file).arg(where.line).arg(quotedForReport(message));
        }
    }

    // The tables.
    QList<Table> tables;
    const QString lproj = resourcesFolder + QStringLiteral("/lproj");
    // Sorted by name so tables, and the problems found in them, come in a stable order.
    const QStringList folders = QDir(lproj).entryList({QStringLiteral("*.lproj")}, QDir::Dirs, QDir::Name);
    if (folders.isEmpty())
        report.problems << QStringLiteral("No translation folders were found in %1.").arg(lproj);
    for (const QString& folder : folders) {
        Table table;
        table.code = folder.chopped(6);
        table.path = lproj + QLatin1Char('/') + folder + QStringLiteral("/Localizable.strings");
        QFile file(table.path);
        if (!file.open(QIODevice::ReadOnly)) {
            report.problems << QStringLiteral("%1 is missing.").arg(table.path);
            continue;
        }
        const auto entries = parseLocalizableStrings(file.readAll());
        if (!entries) {
            report.problems << QStringLiteral("%1: %2").arg(table.path, entries.error().description());
            continue;
        }
        for (const LocalizableStringsEntry& entry : *entries) {
            const QString where = QStringLiteral("%1:%2").arg(table.path).arg(entry.line);
            // A duplicate is reported but still stored, and its value replaces the earlier one in
            // entries.
            if (table.entries.contains(entry.key))
                report.problems << QStringLiteral("%1: the key %2 is listed twice.").arg(where, quotedForReport(entry.key));
            if (entry.key.isEmpty() || entry.value.trimmed().isEmpty())
                report.problems << QStringLiteral("%1: the key %2 has an empty key or value.").arg(where, quotedForReport(entry.key));
            else
                for (const QString& problem : entryProblems(table.code, englishTextOf(entry.key), entry.value))
                    report.problems << QStringLiteral("%1: the translation of %2 %3.").arg(where, quotedForReport(entry.key), problem);
            table.entries.insert(entry.key, entry.value);
            table.keys.append({entry.key, entry.line});
            table.lines.insert(entry.key, entry.line);
        }
        tables << table;
    }
    report.tables = static_cast<int>(tables.size());

    // The English table holds the English plural forms of the counted texts only.
    bool englishTable = false;
    for (const Table& table : tables)
        englishTable = englishTable || table.code == QLatin1String("en");
    if (!englishTable && !tables.isEmpty())
        report.problems << QStringLiteral("%1 has no English table en.lproj for the plural forms of counted texts.").arg(lproj);
    // The English table is required only for counted keys: "%lld items" must appear in en, while
    // "Copy" need not.
    for (const auto& [key, where] : used) {
        QStringList missing;
        const bool counted = !countedValues(englishTextOf(key)).isEmpty();
        for (const Table& table : tables) {
            if (table.code == QLatin1String("en") && !counted)
                continue;
            if (!table.entries.contains(key))
                missing << table.code;
        }
        if (missing.isEmpty())
            continue;
        const QString origin = where.line > 0 ? QStringLiteral("%1:%2").arg(where.file).arg(where.line) : where.file;
        report.problems << QStringLiteral("%1 (used in %2) has no translation in: %3.")
                               .arg(quotedForReport(key), origin, missing.join(QStringLiteral(", ")));
    }
    report.usedKeys = static_cast<int>(used.size());

    // Keys no source uses: a text the code no longer shows keeps no translation, so a
    // table holds only what a reader can meet (and what a reviewer must read).
    std::set<QString> marked;
    // Only keys with a source line count as marked, so an audit key that no source uses is
    // reported even though it sits in used.
    for (const auto& [key, where] : used)
        if (where.line > 0)
            marked.insert(key);
    QStringList unusedAuditKeys;
    for (const QString& key : audit)
        if (!marked.contains(key))
            unusedAuditKeys << key;
    unusedAuditKeys.sort();
    for (const QString& key : unusedAuditKeys)
        report.problems << QStringLiteral("The audit file lists %1, which no source uses; remove it.").arg(quotedForReport(key));
    for (const Table& table : tables) {
        for (const TableKey& key : table.keys) {
            // used includes audit keys, so a table key is reported only when neither a source nor
            // the audit file lists it.
            if (!used.contains(key.key))
                report.problems << QStringLiteral("%1:%2: the key %3 is used by no source; remove it.")
                                       .arg(table.path).arg(key.line).arg(quotedForReport(key.key));
        }
        report.problems << distinctLabelProblems(table.path, table.entries, table.lines);
        report.problems << namedLabelProblems(table.path, table.entries, table.lines);
        // Each language's own glossary file is passed along with its table.
        report.problems << writingProblems(table.path, table.code, table.entries, table.lines,
                                           lproj + QLatin1Char('/') + table.code + QStringLiteral(".lproj/Glossary.md"));
        // Path isolation is checked only for tables whose language lays out right to left.
        if (ClipboardLanguage::layoutDirection(table.code) == Qt::RightToLeft)
            report.problems << unisolatedPathProblems(table);
    }
    return report;
}

} // namespace kelmar::translation
