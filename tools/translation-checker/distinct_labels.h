#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace kelmar::translation {

// Labels a reader must tell apart: two commands met side by side (Quit and Sign Out),
// a command and the state it leads to (Pin and Pinned), two commands on one page
// (Restore Saved and Reset Appearance). Where a table translates both keys of a pair,
// the problems of that table, one complete sentence each:
//  - labels compared whole must not read alike (case, spaces and punctuation aside);
//  - labels compared by their command word must not begin with the same word, nor end
//    with the same one. A last word that ends many of the table's short labels is a
//    helper verb (Hindi करें, Urdu کریں), and the word before it is the command's.
QStringList distinctLabelProblems(const QString& tablePath, const QMap<QString, QString>& entries,
                                  const QMap<QString, int>& lines);

// How a short label reads, for telling two labels apart: case, marks of punctuation and
// spaces left out.
QString readingOf(const QString& text);

} // namespace kelmar::translation
