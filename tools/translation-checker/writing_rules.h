#pragma once

#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelmar::translation {

// Rules of writing that a native reader of a table expects and a program can see, beyond
// placeholders and plural forms. Each problem is one complete sentence naming the table's
// file and line:
//  - Chinese, Japanese and Korean: the part of a count pair ("%lld of %lld items") is
//    never written as an ordinal (第 %lld, %lld 番目, %lld번째): it reads "item no. 53".
//  - right-to-left tables: a number is never followed by a middle dot; beside Arabic-Indic
//    digits it reads as the digit zero (٠). The separator after a count is the comma ،.
//  - Spanish, French, Italian, Portuguese: the "many" form of a count (a million and more)
//    joins the number to its noun with de, di or d’ ("1 millón de elementos").
//  - every pattern the table's glossary refuses, and every word it asks for where the English
//    names its concept (glossaryRules).
QStringList writingProblems(const QString& tablePath, const QString& languageCode,
                            const QMap<QString, QString>& entries, const QMap<QString, int>& lines,
                            const QString& glossaryPath);

// A pattern a glossary refuses in every translation of its table, with the glossary's
// reason. A glossary lists them under the heading "## Never in this table", one bullet
// each: "- `pattern` — why" (the pattern a regular expression, matched against each
// translation; the text after it says what to write instead).
struct GlossaryRefusal final {
    QRegularExpression pattern;
    QString why;
    int line = 0; // in the glossary
};

// A word a glossary asks for wherever the English names its concept: one word per concept
// ("the tray panel", "Quit"). A glossary lists them under the heading "## Always in this
// table", one bullet each: "- `english` → `translation` — why" (two regular expressions).
// Each paragraph of a text whose English matches `english` is translated by a paragraph
// that matches `translation`; paragraphs are compared side by side where the text and its
// translation have as many (the sections of the legal documents), else the whole texts.
struct GlossaryRequirement final {
    QRegularExpression english;
    QRegularExpression translation;
    QString why;
    int line = 0; // in the glossary
};

struct GlossaryRules final {
    QList<GlossaryRefusal> refusals;
    QList<GlossaryRequirement> requirements;
};

// The rules of a glossary's text; nothing, with the reason, when a listed pattern is not a
// valid regular expression or an "Always" bullet lacks its second pattern.
std::optional<GlossaryRules> glossaryRules(const QString& glossaryText, QString* problem);

} // namespace kelmar::translation
