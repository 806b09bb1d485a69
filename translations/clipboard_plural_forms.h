#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace kelmar {

// Counted texts
// =============
// A translation (and the English table "en") writes the words that change with a count
// as a plural choice: "{N|one:…|few:…|other:…}", where N is the 1-based number of the
// value that is counted and each form is named by its ICU plural category (zero, one,
// two, few, many, other). A form may hold the placeholders of the text:
//   "%lld items"  →  de "%lld {1|one:Eintrag|other:Einträge}"
//                    ar "{1|zero:لا عناصر|one:عنصر واحد|two:عنصران|few:%1$lld عناصر|many:%1$lld عنصرًا|other:%1$lld عنصر}"
// A form holds no "{", "|" or "}".
struct ClipboardPluralChoice final {
    qsizetype start = 0;  // index of the "{"
    qsizetype length = 0; // up to and including the "}"
    int value = 0;        // the 0-based index of the counted value
    QList<std::pair<QString, QString>> forms; // (category, text) in written order

    // The form of a category, falling back to "other".
    QString form(const QString& category) const;
};

namespace ClipboardPluralForms {

// The ICU plural category of a whole number in an interface language ("one", "few", ...;
// "other" for a language the build did not take from ICU).
QString category(const QString& languageCode, qint64 count);

// The categories whole numbers reach in the language, "other" always among them, in
// ICU's order (zero, one, two, few, many, other).
QStringList categoriesForCounts(const QString& languageCode);

// The plural choices of a text in order; nothing, with the reason, when a "{" does not
// open a well-formed choice.
std::optional<QList<ClipboardPluralChoice>> choices(QStringView text, QString* problem = nullptr);

// The text with every plural choice replaced by the form its counted value takes; a
// choice whose value is not a number takes its "other" form. A text with malformed
// choices is returned unchanged.
QString resolve(const QString& text, const QList<std::optional<qint64>>& numbers, const QString& languageCode);

// The text with every choice replaced by its form for one category (choices that lack
// it take "other"), for checking the placeholders of each form.
QString withForm(const QString& text, const QList<ClipboardPluralChoice>& choices, qsizetype choiceIndex,
                 const QString& category);

} // namespace ClipboardPluralForms

} // namespace kelmar
