#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kelmar::translation {

struct CheckReport final {
    QStringList problems; // one complete sentence each; empty when all is well
    int usedKeys = 0;     // distinct texts and messages marked in the code
    int tables = 0;       // translation tables read
    int auditKeys = 0;    // formats listed in the audit file
};

// Checks the translation tables resources/lproj/<code>.lproj/Localizable.strings and
// resources/ClipboardLocalizationAudit.json against the texts marked in the code of the
// given source folders (.h and .cpp files, searched recursively; folders that do not
// exist are passed over):
//  - every table can be read, has no duplicate keys and no empty values;
//  - every marked text and every audit key is in every table;
//  - every translation keeps the placeholders of its key (the English text before a
//    translator's context, "Pinned|filter chip");
//  - a translator's context is one "|" between an English text and the context, and
//    only on interface texts, never on a runtime message;
//  - every marked runtime message is listed in the audit file;
//  - no literal of words reaches the screen outside the markers (source_scanner.h);
//  - every counted text (a whole-number placeholder followed by a word, "%lld items")
//    has, in every table whose language tells counts apart, a plural choice for each
//    counted value with exactly the forms the language's counts take (ICU's rules);
//    the English table "en" holds the English forms of every counted text and nothing
//    else is asked of it;
//  - labels a reader must tell apart read differently (distinct_labels.h);
//  - a sentence names a button or section as it reads, quoted as the table quotes the
//    others (named_labels.h);
//  - the rules of writing of each language and those its glossary lists (writing_rules.h);
//  - a right-to-left table isolates every path written into its texts.
CheckReport checkTranslations(const QString& resourcesFolder, const QStringList& sourceFolders);

// Why a translation does not keep the placeholders of its key, or nothing when it does.
// Plain placeholders count in order; "%N$" refers to the N-th value. A translation
// must use each value of the key exactly once, with the same conversion.
std::optional<QString> placeholderProblem(const QString& key, const QString& translation);

// The 0-based values a key counts: whole-number placeholders followed by a space and
// a word other than "of" ("%lld items" counts value 0; "%lld of %lld items" counts
// value 1; "Step %lld" counts none).
QList<int> countedValues(const QString& key);

// The conversion of a key's value ("lld"), or nothing when there is no such value.
QString countedConversion(const QString& key, int value);

} // namespace kelmar::translation
