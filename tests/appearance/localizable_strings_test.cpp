/*
 * Tests parseLocalizableStrings, which reads a table of "key" = "value"; entries with block and
 * line comments in between. It returns the entries with their line numbers, or an error with a
 * line and a detail. The first test covers a leading byte order mark, a value split over lines,
 * backslash escapes and a surrogate pair written as two \U escapes. The second gives one broken
 * table per error together with its exact message.
 */
#include "translations/localizable_strings.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace kelmar {
namespace {

TEST(LocalizableStrings, ReadsEntriesCommentsAndEscapes)
{
    // The table starts with a UTF-8 byte order mark, which must not count as text or shift the
    // line numbers.
    const QByteArray table = "\xEF\xBB\xBF/* A table\n   over two lines */\n"
                             "\"Copied image\" = \"Bild kopiert\";\n"
                             "// a line comment\n"
                             "\"Say \\\"hi\\\"\" =\n  \"Sag \\\"hallo\\\"\\nund \\\\ tschüss\" ;\n"
                             "\"Smile\" = \"\\UD83D\\UDE00 \\u00e9\";";
    const auto entries = parseLocalizableStrings(table);
    ASSERT_TRUE(entries) << entries.error().description().toStdString();
    ASSERT_EQ(entries->size(), 3);
    EXPECT_EQ((*entries)[0], (LocalizableStringsEntry{QStringLiteral("Copied image"), QStringLiteral("Bild kopiert"), 3}));
    EXPECT_EQ((*entries)[1].key, QStringLiteral("Say \"hi\""));
    EXPECT_EQ((*entries)[1].value, QStringLiteral("Sag \"hallo\"\nund \\ tschüss"));
    EXPECT_EQ((*entries)[1].line, 5);
    EXPECT_EQ((*entries)[2].value, QStringLiteral("😀 é"));
    // A table of only whitespace and comments parses to an empty list, not to an error.
    EXPECT_TRUE(parseLocalizableStrings("  \n/* only a comment */\n")->isEmpty());
}

TEST(LocalizableStrings, ReportsWhereATableIsBroken)
{
    struct Case {
        QByteArray table;
        int line;
        const char* detail;
    };
    const Case cases[] = {
        {"\"a\" = \"b\"\n\"c\" = \"d\";", 2, "expected a semicolon after the value"},
        {"\"a\" \"b\";", 1, "expected an equals sign after the key"},
        {"\n\na = \"b\";", 3, "expected a quoted text"},
        {"\"a\" = \"b;\n", 1, "a quoted text is never closed"},
        {"/* open", 1, "a comment is never closed"},
        {"\"a\" = \"\\q\";", 1, "unknown escape \\q"},
        {"\"a\" = \"\\u12\";", 1, "\\u must be followed by four hexadecimal digits"},
        {"\"a\" = \"\\uD83D\";", 1, "an escape leaves an unpaired surrogate"},
        {"\"a\" = \"\xC3\x28\";", 0, "the file is not valid UTF-8"},
    };
    for (const Case& c : cases) {
        const auto result = parseLocalizableStrings(c.table);
        ASSERT_FALSE(result) << c.table.constData();
        EXPECT_EQ(result.error().line, c.line) << c.table.constData();
        EXPECT_EQ(result.error().detail, QString::fromUtf8(c.detail)) << c.table.constData();
    }
}

} // namespace
} // namespace kelmar
