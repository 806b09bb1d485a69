#include "distinct_labels.h"

#include <QHash>
#include <QRegularExpression>

#include <optional>

namespace kelmar::translation {
namespace {

enum class Compared { whole, commandWord };

struct LabelPair {
    const char* first;
    const char* firstRole;
    const char* second;
    const char* secondRole;
    Compared compared;
};

// Quit sits in the tray beside the history; Sign Out and Disconnect share the account
// page; Dismiss closes a notice of the guide. Pin is the button, the others its marks.
// The Appearance page has Save Current, Restore Saved and Reset Appearance side by side;
// a backup is restored, an appearance reset; a dated backup is saved, copies are kept.
// Restore Default brings back the tray's backdrop, Reset to Default the screenshot folder.
constexpr LabelPair labelPairs[] = {
    {"Quit", "the command", "Sign Out", "the command", Compared::whole},
    {"Quit", "the command", "Dismiss", "the command", Compared::whole},
    {"Quit", "the command", "Disconnect", "the command", Compared::whole},
    {"Sign Out", "the command", "Disconnect", "the command", Compared::whole},
    {"Pin", "the command", "Pinned|item badge", "the state", Compared::whole},
    {"Pin", "the command", "Pinned|item detail", "the state", Compared::whole},
    {"Pin", "the command", "Pinned|filter chip", "the state", Compared::whole},
    {"Pin", "the command", "Pinned|tray section title", "the state", Compared::whole},
    {"Pin", "the command", "PINNED", "the state", Compared::whole},
    {"Pin", "the command", "PINNED|item badge", "the state", Compared::whole},
    {"Sign In", "the command", "Signing In…", "the state", Compared::whole},
    {"Check for Updates", "the command", "Checking for updates…", "the state", Compared::whole},
    {"Custom", "the option", "Private", "the quality", Compared::whole},
    {"Restore Saved", "the command", "Reset Appearance", "the command", Compared::commandWord},
    {"Restore", "the command", "Reset Appearance", "the command", Compared::commandWord},
    {"Save Dated Backup", "the command", "Keep separate copies", "the command", Compared::commandWord},
    {"Restore Default", "the command", "Reset to Default", "the command", Compared::whole},
};

QString quotedLabel(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// The words of a label as readingOf reads them, in order.
QStringList wordsOf(const QString& text)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QStringList words;
    for (const QString& word : text.split(spaces, Qt::SkipEmptyParts)) {
        const QString reading = readingOf(word);
        if (!reading.isEmpty())
            words << reading;
    }
    return words;
}

// Last words that end at least a tenth of the table's labels of two to four words, and
// twenty of them at least: the helper verbs of the language, if it has them.
QStringList helperWords(const QMap<QString, QString>& entries)
{
    QHash<QString, int> endings;
    int labels = 0;
    for (const QString& value : entries) {
        const QStringList words = wordsOf(value);
        if (words.size() < 2 || words.size() > 4)
            continue;
        ++labels;
        ++endings[words.last()];
    }
    QStringList helpers;
    for (auto ending = endings.cbegin(); ending != endings.cend(); ++ending)
        if (ending.value() >= 20 && ending.value() * 10 >= labels)
            helpers << ending.key();
    return helpers;
}

struct CommandWords {
    QString first;
    QString last;
};

std::optional<CommandWords> commandWordsOf(const QString& label, const QStringList& helpers)
{
    QStringList words = wordsOf(label);
    if (words.size() > 1 && helpers.contains(words.last()))
        words.removeLast();
    if (words.isEmpty())
        return std::nullopt;
    return CommandWords{words.first(), words.last()};
}

} // namespace

QString readingOf(const QString& text)
{
    QString reading;
    for (const QChar c : text.normalized(QString::NormalizationForm_KC).toCaseFolded())
        if (!c.isSpace() && !c.isPunct())
            reading += c;
    return reading;
}

QStringList distinctLabelProblems(const QString& tablePath, const QMap<QString, QString>& entries,
                                  const QMap<QString, int>& lines)
{
    QStringList problems;
    std::optional<QStringList> helpers; // counted once, when a pair needs them
    for (const LabelPair& pair : labelPairs) {
        const QString first = QString::fromUtf8(pair.first);
        const QString second = QString::fromUtf8(pair.second);
        if (!entries.contains(first) || !entries.contains(second))
            continue;
        const QString& firstLabel = entries[first];
        const QString& secondLabel = entries[second];
        const QString where = QStringLiteral("%1:%2").arg(tablePath).arg(lines.value(second));
        const QString names = QStringLiteral("%1 %2 and %3 %4")
                                  .arg(QString::fromUtf8(pair.firstRole), quotedLabel(first),
                                       QString::fromUtf8(pair.secondRole), quotedLabel(second));
        if (pair.compared == Compared::whole) {
            if (readingOf(firstLabel) == readingOf(secondLabel))
                problems << QStringLiteral("%1: %2 both read %3; give each its own word.")
                                .arg(where, names, quotedLabel(secondLabel));
            continue;
        }
        if (!helpers)
            helpers = helperWords(entries);
        const auto firstWords = commandWordsOf(firstLabel, *helpers);
        const auto secondWords = commandWordsOf(secondLabel, *helpers);
        if (!firstWords || !secondWords)
            continue;
        const QString shared = firstWords->first == secondWords->first ? firstWords->first
                               : firstWords->last == secondWords->last ? firstWords->last
                                                                        : QString();
        if (!shared.isEmpty())
            problems << QStringLiteral("%1: %2 share the word %3 (%4, %5); give each command its own word.")
                            .arg(where, names, quotedLabel(shared), quotedLabel(firstLabel), quotedLabel(secondLabel));
    }
    return problems;
}

} // namespace kelmar::translation
