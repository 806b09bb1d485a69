/*
 * Checks ClipboardCodeStyle: language() names the kind of code a clipboard text holds ("JSON",
 * "Shell", "Code") or gives none, and highlighted() returns the text with coloured runs that
 * formats() turns into text formats. A table of near misses drives language(). The colouring tests
 * compare runs as the substrings they cover, so a failure prints text rather than offsets.
 */
#include "history-views/clipboard_code_style.h"

#include "support/printable_text.h"

#include <gtest/gtest.h>

#include <optional>

namespace kelmar {
namespace {

// An empty language means the text must be named as no kind of code at all.
struct LanguageCase {
    const char* text;
    std::optional<const char*> language;
};

// Shows a parameter by its text alone, through printQuoted.
void PrintTo(const LanguageCase& example, std::ostream* out)
{
    testing::printQuoted(example.text, out);
}

class CodeLanguage : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(CodeLanguage, NamesTheKindOfCode)
{
    const LanguageCase& example = GetParam();
    // Texts that are not code must give std::nullopt, not an empty name.
    const auto found = ClipboardCodeStyle::language(QString::fromUtf8(example.text));
    if (example.language)
        EXPECT_EQ(found, QString::fromUtf8(*example.language)) << example.text;
    else
        EXPECT_EQ(found, std::nullopt) << example.text;
}

// The pairs pin the edge of each rule. Keywords count only in their exact case ("let x" but not
// "Let me", and SQL only in upper case). A brace opens JSON even when unbalanced, while "[alpha"
// does not. A dollar sign needs a space after it. A later line can make the whole text code.
INSTANTIATE_TEST_SUITE_P(
    Examples, CodeLanguage,
    ::testing::Values(
        LanguageCase{"", std::nullopt}, LanguageCase{" \n\t \r\n", std::nullopt},
        LanguageCase{"  \n {\"key\": 1}  \n", "JSON"}, LanguageCase{"{not: valid json", "JSON"},
        LanguageCase{"[1, 2, 3]", "JSON"}, LanguageCase{"[]", "JSON"}, LanguageCase{"[alpha", std::nullopt},
        LanguageCase{"[\"a\", \"b\"", std::nullopt},
        LanguageCase{"pythonic", "Shell"}, LanguageCase{"Sudo ls", std::nullopt}, LanguageCase{"$5", std::nullopt},
        LanguageCase{"$ ls -la", "Shell"}, LanguageCase{"#!/bin/sh", "Shell"}, LanguageCase{"git status --short", "Shell"},
        LanguageCase{"  cd /tmp", "Shell"}, LanguageCase{"/bin/ls", "Shell"}, LanguageCase{"swift build", "Shell"},
        LanguageCase{"```\nanything", "Code"}, LanguageCase{"```", "Code"},
        LanguageCase{"let x = 5", "Code"}, LanguageCase{"Let me know", std::nullopt},
        LanguageCase{"select a from b", std::nullopt}, LanguageCase{"SELECT a FROM b", "Code"},
        LanguageCase{"SELECT a b\nc FROM d", std::nullopt},
        LanguageCase{"first line\nsecond line\nimport os", "Code"}, LanguageCase{"import os, sys", std::nullopt},
        LanguageCase{"from collections import deque", "Code"},
        LanguageCase{"<div>", "Code"}, LanguageCase{"a < b > c", std::nullopt}, LanguageCase{"  </span>", "Code"},
        LanguageCase{"def main():", "Code"}, LanguageCase{"function go (a) {", "Code"},
        LanguageCase{"class Foo:", "Code"}, LanguageCase{"classic rock", std::nullopt},
        LanguageCase{"if (x) { y(); }", "Code"}, LanguageCase{"if you can, call me", std::nullopt},
        LanguageCase{"return x;", "Code"}, LanguageCase{"returning soon;", std::nullopt},
        LanguageCase{"Meet at 5\r\nlet y: Int", "Code"}, LanguageCase{"Just some words", std::nullopt}));

// Any line break starts a line, and any white space may lead it. (Not among the examples
// above: their names, printed as the tests are listed, would carry the line breaks.)
TEST(CodeLanguageLines, AnyLineBreakStartsALine)
{
    // Each text opens with the plain line "note", so "Code" can only come from the second line.
    // That requires U+2028, U+2029, NEL, vertical tab and form feed to each end a line, and the
    // white space after them to be skipped.
    for (const char16_t* text : {u"note\u2028\u3000let x = 5", u"note\u0085  import os", u"note\u2029return x;",
                                 u"note\vclass Foo:", u"note\fdef go():"})
        EXPECT_EQ(ClipboardCodeStyle::language(QString::fromUtf16(text)), QStringLiteral("Code"))
            << QString::fromUtf16(text).toStdString();
}

struct Colored {
    QString text;
    ClipboardCodeColor color;
    bool operator==(const Colored&) const = default;
};

std::vector<Colored> coloredParts(const ClipboardHighlightedText& highlighted)
{
    // Runs are cut out with mid(start, length), so their offsets are UTF-16 positions in the
    // returned text.
    std::vector<Colored> parts;
    for (const auto& run : highlighted.runs)
        parts.push_back({highlighted.text.mid(run.start, run.length), run.color});
    return parts;
}

void PrintTo(const Colored& part, std::ostream* out)
{
    *out << "'" << part.text.toStdString() << "':" << static_cast<int>(part.color);
}

TEST(CodeColouring, ColoursKeywordsNumbersStringsAndWholeLineComments)
{
    // "3.14" is one number with its point, and the // line is one comment run. The trailing "#
    // two" gets no run, because only whole-line comments are coloured.
    const auto parts = coloredParts(ClipboardCodeStyle::highlighted(QStringLiteral("let pi = 3.14\n// return 5;\ny = 2 # two")));
    const std::vector<Colored> expected{
        {QStringLiteral("let"), ClipboardCodeColor::keyword},
        {QStringLiteral("3.14"), ClipboardCodeColor::number},
        {QStringLiteral("// return 5;"), ClipboardCodeColor::comment},
        {QStringLiteral("2"), ClipboardCodeColor::number},
    };
    EXPECT_EQ(parts, expected);
}

TEST(CodeColouring, AQuotedStringWinsOverTheKeywordsAndNumbersInside)
{
    // The escaped quote does not end the first string, and the double quote does not end the
    // single-quoted one. Nothing inside either string gets a run of its own.
    const auto parts = coloredParts(ClipboardCodeStyle::highlighted(QStringLiteral("x = \"if 3 \\\" else\" + 'a\"b'")));
    const std::vector<Colored> expected{
        {QStringLiteral("\"if 3 \\\" else\""), ClipboardCodeColor::string},
        {QStringLiteral("'a\"b'"), ClipboardCodeColor::string},
    };
    EXPECT_EQ(parts, expected);
}

TEST(CodeColouring, NumbersNeedWordBoundaries)
{
    // Digits joined to letters, as in "0x1F" and "abc123", are not coloured as numbers.
    EXPECT_TRUE(ClipboardCodeStyle::highlighted(QStringLiteral("0x1F abc123")).runs.empty());
    const auto parts = coloredParts(ClipboardCodeStyle::highlighted(QStringLiteral("SELECT 42 FROM t WHERE select")));
    const std::vector<Colored> expected{
        {QStringLiteral("SELECT"), ClipboardCodeColor::keyword},
        {QStringLiteral("42"), ClipboardCodeColor::number},
        {QStringLiteral("FROM"), ClipboardCodeColor::keyword},
        {QStringLiteral("WHERE"), ClipboardCodeColor::keyword},
    };
    EXPECT_EQ(parts, expected);
}

TEST(CodeColouring, StopsAfterNinetyNineThousandNineHundredNinetyNineCharacters)
{
    // 2 + 99997 = 99999 characters, the longest text that is still coloured. One more character
    // gives no runs, but the text comes back unchanged.
    const QString atLimit = QStringLiteral("1 ") + QString(99997, QLatin1Char('x'));
    ASSERT_EQ(atLimit.size(), 99999);
    EXPECT_FALSE(ClipboardCodeStyle::highlighted(atLimit).runs.empty());
    const QString overLimit = atLimit + QLatin1Char('x');
    EXPECT_TRUE(ClipboardCodeStyle::highlighted(overLimit).runs.empty());
    EXPECT_EQ(ClipboardCodeStyle::highlighted(overLimit).text, overLimit);

    // A family emoji is several code points but one character.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    // The emoji is eight UTF-16 units but one character, so the text holds 99999 characters
    // although size() is 100006. The limit counts characters, not code units.
    QString withEmoji = QStringLiteral("1 ") + QString(99996, QLatin1Char('x')) + family;
    ASSERT_GT(withEmoji.size(), 99999);
    EXPECT_FALSE(ClipboardCodeStyle::highlighted(withEmoji).runs.empty());
}

TEST(CodeColouring, FormatsCarryOnlyTheForegroundColour)
{
    const auto highlighted = ClipboardCodeStyle::highlighted(QStringLiteral("return 1"));
    const auto formats = highlighted.formats(ColorScheme::dark);
    // "return 1" gives the keyword over offsets 0 to 5, then the number.
    ASSERT_EQ(formats.size(), 2);
    EXPECT_EQ(formats[0].start, 0);
    EXPECT_EQ(formats[0].length, 6);
    EXPECT_EQ(formats[0].format.foreground().color(),
              ClipboardHighlightedText::colorOf(ClipboardCodeColor::keyword, ColorScheme::dark));
    EXPECT_EQ(formats[0].format.properties().size(), 1);
}

} // namespace
} // namespace kelmar
