/*
 * Tests ClipboardMessageLocalizer, which is built from English format keys and translates finished
 * English messages. From the keys it keeps templates: literal pieces and the placeholder types
 * between them, ordered longest key first. localize first looks the whole message up in the
 * language's Localizable.strings and otherwise takes the first template the message fits,
 * splitting out its values. It then fills the translated format with them, re-formatting numbers
 * for the locale and translating values that are table keys themselves. GermanResources writes
 * such a table into a temporary folder, and the static helpers read audit JSON and fill formats.
 */
#include "translations/clipboard_message_localizer.h"
#include "support/qstring_printer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kelmar {
namespace {

// A resources folder with one German table.
class GermanResources {
public:
    // The table lives only as long as this object: QTemporaryDir deletes the folder when it is
    // destroyed, so path() is used while the object is in scope.
    explicit GermanResources(const QByteArray& table)
    {
        // QFile does not create folders, so the lproj path is made first.
        QDir().mkpath(folder.filePath(QStringLiteral("lproj/de.lproj")));
        QFile file(folder.filePath(QStringLiteral("lproj/de.lproj/Localizable.strings")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The QFile closes at the end of the constructor, so the table is complete on disk before
        // any localize call reads it.
        file.write(table);
    }
    QString path() const { return folder.path(); }

private:
    QTemporaryDir folder;
};

TEST(ClipboardMessageLocalizer, BuildsTemplatesLongestKeyFirst)
{
    // Keys with no placeholder, with placeholders only, or with positional placeholders give no
    // template, leaving three of the six.
    const ClipboardMessageLocalizer localizer({
        QStringLiteral("Copied %@"),
        QStringLiteral("Plain text without values"),
        QStringLiteral("%@ · %@"),            // no two letters side by side
        QStringLiteral("Only %1$@ positional"), // positional placeholders are literal text
        QStringLiteral("Copied %@ from %@"),
        QStringLiteral("Moved %d"),
    });
    ASSERT_EQ(localizer.templates().size(), 3u);
    EXPECT_EQ(localizer.templates()[0].key, QStringLiteral("Copied %@ from %@"));
    // types holds each placeholder's conversion letters without the percent sign.
    EXPECT_EQ(localizer.templates()[0].types, QStringList({QStringLiteral("@"), QStringLiteral("@")}));
    // Equal lengths keep their order in the file.
    EXPECT_EQ(localizer.templates()[1].key, QStringLiteral("Copied %@"));
    EXPECT_EQ(localizer.templates()[2].key, QStringLiteral("Moved %d"));

    // The longer key takes a message with two values apart.
    GermanResources resources("\"Copied %@ from %@\" = \"%1$@ aus %2$@ kopiert\";\n");
    // The message splits into "notes" and "Editor", which fill the positional slots of the German
    // format.
    EXPECT_EQ(localizer.localize(QStringLiteral("Copied notes from Editor"), QStringLiteral("de"), resources.path()),
              QStringLiteral("notes aus Editor kopiert"));
}

TEST(ClipboardMessageLocalizer, ReformatsValuesForTheLanguage)
{
    // Each key covers one kind of value: a 64-bit count, a count with a text, a floating point
    // number, and a text that may itself be a table key.
    const ClipboardMessageLocalizer localizer({QStringLiteral("%lld items were saved"),
                                               QStringLiteral("Moved %lld items to %@"),
                                               QStringLiteral("Ratio %f reached"),
                                               QStringLiteral("Saw %@ once")});
    GermanResources resources("\"%lld items were saved\" = \"Gespeichert wurden %lld Einträge\";\n"
                              "\"Moved %lld items to %@\" = \"Nach %2$@ verschoben: %1$lld Einträge\";\n"
                              "\"Ratio %f reached\" = \"Verhältnis %f erreicht\";\n"
                              "\"Saw %@ once\" = \"%@ einmal gesehen\";\n"
                              "\"Image\" = \"Bild\";\n"
                              "\"Word / Rich Text\" = \"Word / Rich-Text\";\n"
                              "\"Archive\" = \"Archiv\";\n");
    const QString de = QStringLiteral("de");
    const auto localize = [&](const char* text) {
        return localizer.localize(QString::fromUtf8(text), de, resources.path());
    };
    // Whole numbers come back with German digit grouping; the sign on "+7" is dropped.
    EXPECT_EQ(localize("12345 items were saved"), QStringLiteral("Gespeichert wurden 12.345 Einträge"));
    EXPECT_EQ(localize("+7 items were saved"), QStringLiteral("Gespeichert wurden 7 Einträge"));
    // The German format reverses the order, taking the second value first and the count from the
    // first slot.
    EXPECT_EQ(localize("Moved 1500 items to Archive"), QStringLiteral("Nach Archiv verschoben: 1.500 Einträge"));
    // The decimal point becomes a comma.
    EXPECT_EQ(localize("Ratio 2.5 reached"), QStringLiteral("Verhältnis 2,5 erreicht"));
    // These cases show that a text value matching a table key exactly or in all lower case is
    // replaced by its translation, while a mixed form such as "Word / rich text" stays as written.
    EXPECT_EQ(localize("Saw image once"), QStringLiteral("Bild einmal gesehen"));
    EXPECT_EQ(localize("Saw Image once"), QStringLiteral("Bild einmal gesehen"));
    EXPECT_EQ(localize("Saw word / rich text once"), QStringLiteral("Word / Rich-Text einmal gesehen"));
    EXPECT_EQ(localize("Saw Word / rich text once"), QStringLiteral("Word / rich text einmal gesehen"));
    EXPECT_EQ(localize("Saw two\nlines once"), QStringLiteral("two\nlines einmal gesehen"));

    // Values that are no whole numbers, or too large for 64 bits, leave the message as it is.
    for (const char* unchanged : {"many items were saved", "1.5 items were saved", "99999999999999999999 items were saved",
                                  "- items were saved", "Ratio high reached"})
        EXPECT_EQ(localize(unchanged), QString::fromUtf8(unchanged)) << unchanged;
}

TEST(ClipboardMessageLocalizer, WholeMessageKeysComeFirstAndBrokenTranslationsStayEnglish)
{
    const ClipboardMessageLocalizer localizer({QStringLiteral("Saved %@"), QStringLiteral("Moved %@ to %@")});
    GermanResources resources("\"Saved everything\" = \"Alles gespeichert\";\n"
                              "\"Saved %@\" = \"%@ gespeichert\";\n"
                              "\"Moved %@ to %@\" = \"%3$@ verschoben nach %2$@\";\n");
    // The whole-message entry wins over the "Saved %@" template, which would otherwise give
    // "everything gespeichert".
    EXPECT_EQ(localizer.localize(QStringLiteral("Saved everything"), QStringLiteral("de"), resources.path()),
              QStringLiteral("Alles gespeichert"));
    EXPECT_EQ(localizer.localize(QStringLiteral("Saved notes"), QStringLiteral("de"), resources.path()),
              QStringLiteral("notes gespeichert"));
    // The German format refers to a third value that the two-value message does not have, so
    // filling it fails and the English message is kept.
    EXPECT_EQ(localizer.localize(QStringLiteral("Moved a to b"), QStringLiteral("de"), resources.path()),
              QStringLiteral("Moved a to b"));
    // No folder for the language: the English format, numbers still re-formatted.
    const ClipboardMessageLocalizer counts({QStringLiteral("Removed %lld items")});
    // No en.lproj exists in the folder, so the key itself is the format and only the count is
    // re-grouped.
    EXPECT_EQ(counts.localize(QStringLiteral("Removed 1234 items"), QStringLiteral("en"), resources.path()),
              QStringLiteral("Removed 1,234 items"));
}

// Values are as short as they can be, earlier ones first, and a message fits only as a
// whole: the same splits a lazy "^…(.+?)…$" pattern would make.
TEST(ClipboardMessageLocalizer, TakesMessagesApartIntoTheirValues)
{
    // "Got %@%@ here" has two values with nothing between them, so the split shows that each value
    // takes at least one character.
    const ClipboardMessageLocalizer localizer({QStringLiteral("Copied %@ from %@"), QStringLiteral("%@ and %@ at %@ now"),
                                               QStringLiteral("Got %@%@ here")});
    struct Case {
        const char* key;
        const char* message;
        std::vector<const char*> values; // none: the message does not fit
    };
    // For an empty list, values() must return no list at all; otherwise it must return these
    // values in order.
    const std::vector<Case> cases = {
        {"Copied %@ from %@", "Copied notes from Editor", {"notes", "Editor"}},
        {"Copied %@ from %@", "Copied a from b from c", {"a", "b from c"}},
        {"Copied %@ from %@", "Copied  from  from x", {" from ", "x"}},
        {"Copied %@ from %@", "Copied  from  from ", {}},
        {"Copied %@ from %@", "Copied notes from ", {}},      // the last value is empty
        {"Copied %@ from %@", "Copied from Editor", {}},      // the first value is missing
        {"Copied %@ from %@", "copied notes from Editor", {}}, // letters are matched exactly
        {"Copied %@ from %@", "Copied two\nlines from A\n", {"two\nlines", "A\n"}},
        {"%@ and %@ at %@ now", "x and y and z at 5 now", {"x", "y and z", "5"}},
        {"%@ and %@ at %@ now", "x and y at 5 now later", {}},
        {"Got %@%@ here", "Got abc here", {"a", "bc"}},
        {"Got %@%@ here", "Got a here", {}},
        // A value never ends inside a surrogate pair.
        {"Got %@%@ here", "Got \U0001F600\U0001F601 here", {"\U0001F600", "\U0001F601"}},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.message);
        const auto matching = std::find_if(localizer.templates().begin(), localizer.templates().end(),
                                           [&](const ClipboardMessageTemplate& candidate) {
                                               return candidate.key == QString::fromUtf8(example.key);
                                           });
        ASSERT_NE(matching, localizer.templates().end());
        const QString message = QString::fromUtf8(example.message);
        // values() returns an optional list: empty when the message does not fit the template.
        const auto values = matching->values(message);
        // The same split as the pattern with lazy values around the escaped literals.
        QString pattern = QStringLiteral("^");
        // There is one more literal than values, and a lazy group goes before every literal but
        // the first; a key ending in a placeholder ends with an empty literal, so its last group
        // runs to the end.
        for (qsizetype i = 0; i < matching->literals.size(); ++i)
            pattern += (i ? QStringLiteral("(.+?)") : QString()) + QRegularExpression::escape(matching->literals[i]);
        const QRegularExpressionMatch reference =
            QRegularExpression(pattern + QStringLiteral("\\z"), QRegularExpression::DotMatchesEverythingOption).match(message);
        EXPECT_EQ(reference.hasMatch(), values.has_value());
        if (values && reference.hasMatch()) {
            EXPECT_EQ(*values, reference.capturedTexts().mid(1));
        }
        if (example.values.empty()) {
            // gtest streams the message only when the expectation fails, which is when values
            // holds a list, so the dereference only ever reads a list.
            EXPECT_FALSE(values) << values->join(QLatin1Char('|')).toStdString();
            continue;
        }
        QStringList expected;
        for (const char* value : example.values)
            expected.append(QString::fromUtf8(value));
        EXPECT_EQ(values, expected);
    }
}

TEST(ClipboardMessageLocalizer, ReadsOnlyWellFormedAuditFiles)
{
    // Only a JSON object whose "keys" is an array of strings is read; other members such as "note"
    // are ignored.
    EXPECT_EQ(ClipboardMessageLocalizer::auditKeys(R"({"keys": ["A %@", "B"], "note": 1})"),
              QStringList({QStringLiteral("A %@"), QStringLiteral("B")}));
    // These are refused: empty input, an array at the top, a string or non-string elements under
    // "keys", no "keys" at all, and JSON cut short.
    for (const char* bad : {"", "[]", "{\"keys\": \"A\"}", "{\"keys\": [1]}", "{\"other\": []}", "{\"keys\": [\"A\"]"})
        EXPECT_FALSE(ClipboardMessageLocalizer::auditKeys(bad)) << bad;
    // A file that cannot be read gives no keys.
    EXPECT_FALSE(ClipboardMessageLocalizer::readAuditFile(QStringLiteral("/nonexistent/audit.json")));
    EXPECT_TRUE(ClipboardMessageLocalizer({}).templates().empty());
}

TEST(ClipboardMessageLocalizer, Interpolates)
{
    const QStringList values = {QStringLiteral("A"), QStringLiteral("B")};
    // Plain placeholders take the values in order.
    EXPECT_EQ(ClipboardMessageLocalizer::interpolate(QStringLiteral("%@ then %@"), values), QStringLiteral("A then B"));
    // A positional index picks its value whatever the conversion letters, so "%1$lld" still
    // receives the text "A".
    EXPECT_EQ(ClipboardMessageLocalizer::interpolate(QStringLiteral("%2$@ then %1$lld"), values), QStringLiteral("B then A"));
    EXPECT_EQ(ClipboardMessageLocalizer::interpolate(QStringLiteral("no values"), values), QStringLiteral("no values"));
    // An index past the last value, or more plain placeholders than values, makes interpolate
    // return nothing instead of a partly filled text.
    EXPECT_FALSE(ClipboardMessageLocalizer::interpolate(QStringLiteral("%3$@"), values));
    EXPECT_FALSE(ClipboardMessageLocalizer::interpolate(QStringLiteral("%@ %@ %@"), values));
}

} // namespace
} // namespace kelmar
