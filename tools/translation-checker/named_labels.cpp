/*
 * Checks, in one translation table, the sentences that send the reader to a button or section by
 * name. Each row of namedLabels ties a label key to a fragment of a sentence's English.
 * namedLabelProblems takes the table's translation of that label and trims it with citedLabel. It
 * then finds every entry whose English contains the fragment, and namingIn sorts how that entry's
 * translation holds the label. Every citation in the table is gathered before any is reported,
 * because a bare citation is a problem only when another citation in the same table is quoted.
 */
#include "named_labels.h"

#include "platform/localized_text.h"
#include "report_text.h"

#include <QList>

#include <algorithm>

namespace kelmar::translation {
namespace {

using namespace Qt::StringLiterals;

// The match is by substring of the English, so one fragment may select several entries, and one
// label may have several rows with different fragments.
struct NamedLabel {
    const char* label;    // the key of the button or section
    const char* sentence; // a part of the English of each sentence that names it
};

// Every sentence of the program that sends the reader to a button or section by name.
// A new one joins the list.
constexpr NamedLabel namedLabels[] = {
    {"Kelmar Account", "Configure optional Google Drive backup in Kelmar Account."},
    {"Clear All", "Keep pinned items when using Clear All"},
    {"Clear All", "Turn this off if Clear All should also delete pinned items."},
    {"Custom", "Choose Custom to apply individual color overrides."},
    {"Install Update", "Choose Install Update to download"},
    {"Install Update", "Review the version and choose Install Update."},
    {"Save Dated Backup", "Dated backups are created with Save Dated Backup."},
    {"Refresh Backups", "Choose Refresh Backups to check Google Drive."},
    {"Sign In", "Choose Sign In instead."},
    {"Updates", "Use Updates to manage its version."},
    {"Quit Kelmar Clipboard History", "To end it, choose Quit Kelmar Clipboard History."},
    {"Allow iPhone Photos…", "Please try Allow iPhone Photos again."},
    {"Sync Now", "New copies wait for Sync Now"},
    {"Sync Now", "Deletions wait for Sync Now"},
};

// quoted wins: one quoted occurrence is enough even when the label also stands unquoted elsewhere.
// otherWords means the cited label does not occur at all, case aside.
enum class Naming { quoted, bare, otherWords };

bool isQuotationMark(QChar c)
{
    // Opening and closing marks are not paired. Any mark of this set on each side counts, so
    // guillemets, low-high quotes and ASCII quotes all pass.
    static const QString marks = u"«»„“”‚‘’‹›「」『』\"'"_s;
    return marks.contains(c);
}

// Spaces, no-break spaces and the invisible marks (isolates, joiners) that may stand
// between a quotation mark and the words it quotes.
bool isSpacing(QChar c)
{
    // Other_Format is the Unicode category of the isolate and joiner marks, so a label wrapped in
    // isolates inside guillemets still counts as quoted.
    return c.isSpace() || c.category() == QChar::Other_Format;
}

// start and end bound the occurrence. Spacing is skipped outward on both sides, and a quotation
// mark must be the first other character each way. An occurrence that touches either end of the
// text is never quoted, and a suffix after the closing mark does not matter.
bool quotedAt(const QString& text, qsizetype start, qsizetype end)
{
    qsizetype before = start - 1;
    while (before >= 0 && isSpacing(text.at(before)))
        --before;
    qsizetype after = end;
    while (after < text.size() && isSpacing(text.at(after)))
        ++after;
    return before >= 0 && after < text.size() && isQuotationMark(text.at(before)) && isQuotationMark(text.at(after));
}

// A label as a sentence cites it: without the ellipsis of a command that opens more.
QString citedLabel(QString label)
{
    // Example: "Sync Now …" becomes "Sync Now". The ellipsis is chopped first, then the spacing
    // left before it.
    label = label.trimmed();
    for (const QString& ellipsis : {u"…"_s, u"..."_s}) {
        if (label.endsWith(ellipsis))
            label.chop(ellipsis.size());
    }
    while (!label.isEmpty() && isSpacing(label.back()))
        label.chop(1);
    return label;
}

Naming namingIn(const QString& sentence, const QString& label)
{
    Naming naming = Naming::otherWords;
    // The search ignores case and restarts one character after each hit. An empty cited label,
    // from a translation that is only an ellipsis or spacing, is never searched and yields
    // otherWords.
    for (qsizetype at = sentence.indexOf(label, 0, Qt::CaseInsensitive); at >= 0 && !label.isEmpty();
         at = sentence.indexOf(label, at + 1, Qt::CaseInsensitive)) {
        if (quotedAt(sentence, at, at + label.size()))
            return Naming::quoted;
        naming = Naming::bare;
    }
    return naming;
}

// One sentence entry citing one label. sentenceKey places the report, and labelTranslation is the
// label as citedLabel trimmed it.
struct Citation {
    QString sentenceKey;
    QString label;
    QString labelTranslation;
    Naming naming;
};

} // namespace

QStringList namedLabelProblems(const QString& tablePath, const QMap<QString, QString>& entries,
                               const QMap<QString, int>& lines)
{
    QList<Citation> citations;
    for (const NamedLabel& named : namedLabels) {
        const QString label = QString::fromUtf8(named.label);
        // A table without the label's own translation has nothing to compare against, so its
        // sentences go unchecked for that label.
        if (!entries.contains(label))
            continue;
        const QString cited = citedLabel(entries[label]);
        const QString sentence = QString::fromUtf8(named.sentence);
        for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry) {
            if (englishTextOf(entry.key()).contains(sentence))
                citations.append({entry.key(), label, cited, namingIn(entry.value(), cited)});
        }
    }
    // This is worked out over all citations first. A table that quotes no cited label, as English
    // does, has no bare problems, while one quoted citation anywhere makes each bare one a
    // problem.
    const bool quotes = std::any_of(citations.cbegin(), citations.cend(),
                                    [](const Citation& citation) { return citation.naming == Naming::quoted; });
    QStringList problems;
    for (const Citation& citation : citations) {
        const QString where = u"%1:%2: the translation of %3"_s.arg(tablePath)
                                  .arg(lines.value(citation.sentenceKey))
                                  .arg(quotedForReport(citation.sentenceKey));
        if (citation.naming == Naming::otherWords)
            problems << u"%1 names the button or section \"%2\" in other words than its label %3; name it as it reads."_s
                            .arg(where, citation.label, quotedForReport(citation.labelTranslation));
        else if (citation.naming == Naming::bare && quotes)
            problems << u"%1 names the button or section \"%2\" (%3) without quotation marks, while the table quotes "
                        "the other names its sentences cite; quote it too."_s
                            .arg(where, citation.label, quotedForReport(citation.labelTranslation));
    }
    return problems;
}

} // namespace kelmar::translation
