#pragma once

#include "platform/expected.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace kelmar {

// One entry of a translation table: "key" = "value";
struct LocalizableStringsEntry final {
    QString key;
    QString value;
    int line = 0; // 1-based line of the key

    bool operator==(const LocalizableStringsEntry&) const = default;
};

// Why a translation table could not be read.
struct LocalizableStringsError final {
    int line = 0;
    QString detail;
    QString description() const;
};

// Parses a translation table (Localizable.strings) in UTF-8: entries of the form
//   "English text" = "Translation";
// separated by white space, /* block */ and // line comments. Inside the quotes
// \" \\ \n \t \r \0 and \uXXXX or \UXXXX (UTF-16 code units, surrogate pairs
// allowed) are escapes. Entries are returned in file order, duplicates included.
Expected<QList<LocalizableStringsEntry>, LocalizableStringsError> parseLocalizableStrings(const QByteArray& utf8);

} // namespace kelmar
