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
//  - every pattern the table's glossary refuses (glossaryRefusals).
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

// The refusals of a glossary's text; nothing, with the reason, when a listed pattern is
// not a valid regular expression.
std::optional<QList<GlossaryRefusal>> glossaryRefusals(const QString& glossaryText, QString* problem);

} // namespace kelmar::translation
