#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace kelmar::translation {

// Sentences that send the reader to a button or section by its name ("Configure optional
// Google Drive backup in Kelmar Account.", "Choose Install Update"). The English writes the
// name bare; a translation names it as the button or section itself reads in that table,
// so the reader can find it, and sets it apart the same way in every such sentence: a
// table that puts one named label in quotes puts them all in quotes. Problems, one
// complete sentence each:
//  - a sentence that names the label in other words than the label's translation;
//  - in a table that quotes a named label anywhere, a sentence that names one bare.
QStringList namedLabelProblems(const QString& tablePath, const QMap<QString, QString>& entries,
                               const QMap<QString, int>& lines);

} // namespace kelmar::translation
