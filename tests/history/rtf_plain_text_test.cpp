#include "history/rtf_plain_text.h"

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;

struct Case {
    const char* name;
    QByteArray rtf;
    QString expected;
};

TEST(RtfPlainText, ConvertsDocuments)
{
    const Case cases[] = {
        {"plain paragraph", R"({\rtf1\ansi Hello World})", u"Hello World"_s},
        {"font and colour tables are skipped",
         R"({\rtf1\ansi\ansicpg1252\cocoartf2709{\fonttbl\f0\fswiss\fcharset0 Helvetica;}{\colortbl;\red255\green255\blue255;}{\*\expandedcolortbl;;}
\pard\tx560\pardirnatural\partightenfactor0
\f0\fs24 \cf0 First line\
Second line\par Third})",
         u"First line\nSecond line\nThird"_s},
        {"stylesheet, info and pictures are skipped",
         R"({\rtf1{\stylesheet{\s0 Normal;}}{\info{\title Secret title}{\author Someone}}Before{\pict\pngblip\picw10 89504e470d0a}After})",
         u"BeforeAfter"_s},
        {"any starred destination is skipped", R"({\rtf1 A{\*\unknowndestination hidden {nested} text}B})", u"AB"_s},
        {"par, tab and line", R"({\rtf1 one\tab two\line three\par four})", u"one\ttwo\nthree\nfour"_s},
        {"escaped braces and backslash", R"({\rtf1 a\{b\}c\\d})", u"a{b}c\\d"_s},
        {"control word delimiter space is not text", R"({\rtf1\b bold\b0  plain})", u"bold plain"_s},
        {"hex bytes in the default code page", R"({\rtf1\ansi caf\'e9 \'93quoted\'94})", u"café “quoted”"_s},
        {"hex bytes in a Cyrillic code page", R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8\'e2\'e5\'f2})", u"Привет"_s},
        {"hex bytes in the Mac code page", R"({\rtf1\mac caf\'8e})", u"café"_s},
        {"double-byte code page", R"({\rtf1\ansi\ansicpg932 \'82\'a0\'82\'a2})", u"あい"_s},
        {"unicode with one fallback character", R"({\rtf1 \u8364?5})", u"€5"_s},
        {"unicode fallback given as a hex byte", R"({\rtf1\uc1 \u8364\'80 x})", u"€ x"_s},
        {"uc2 skips two fallback characters", R"({\rtf1\uc2 \u8364??x})", u"€x"_s},
        {"uc0 skips nothing", R"({\rtf1\uc0\u8364 x})", u"€x"_s},
        {"negative values and surrogate pairs", R"({\rtf1 \u-10179?\u-8704?})", QString::fromUcs4(U"\U0001F600")},
        {"uc is scoped to its group", R"({\rtf1 {\uc2 \u8364??}\u8364?x})", u"€€x"_s},
        {"a closing brace ends the fallback", R"({\rtf1 {\uc3 \u8364?}y})", u"€y"_s},
        {"field instructions hidden, result shown",
         R"({\rtf1 See {\field{\*\fldinst{HYPERLINK "https://example.com"}}{\fldrslt{\ul link}}} now})",
         u"See link now"_s},
        {"fldinst without star is skipped too", R"({\rtf1 {\field{\fldinst PAGE}{\fldrslt 7}}})", u"7"_s},
        {"headers and footers are skipped", R"({\rtf1{\header Page head}Body{\footer Page foot}})", u"Body"_s},
        {"binary data is skipped by its length", "{\\rtf1 A{\\*\\blob\\bin4 }{}}}B}", u"AB"_s},
        {"bin outside a skipped group", "{\\rtf1 A\\bin3 x}yB}", u"AB"_s},
        {"special characters", R"({\rtf1 a\emdash b\endash c\bullet d\lquote e\rquote f\ldblquote g\rdblquote})",
         u"a—b–c•d‘e’f“g”"_s},
        {"non-breaking space and hyphen, optional hyphen", R"({\rtf1 a\~b\_c\-d})", u"a\u00A0b\u2011cd"_s},
        {"raw line breaks in the source are not text", "{\\rtf1 one\r\ntwo\ncontinued}", u"onetwocontinued"_s},
        {"text after the closing brace is ignored", R"({\rtf1 inside}outside)", u"inside"_s},
        {"a document cut short yields what was read", R"({\rtf1 {\b partial)", u"partial"_s},
        {"leading white space before the document", "  \n{\\rtf1 ok}", u"ok"_s},
        {"table cells and rows", R"({\rtf1 \trowd a\cell b\cell\row c\cell d\cell\row})", u"a\tb\t\nc\td\t\n"_s},
        {"empty document", R"({\rtf1})", QString()},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const auto text = rtfPlainText(row.rtf);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, row.expected);
    }
}

TEST(RtfPlainText, RejectsWhatIsNotRtf)
{
    for (const QByteArray& bytes : {QByteArray(), QByteArray("Hello"), QByteArray("{\\rtx1 x}"),
                                    QByteArray("rtf1 text"), QByteArray("{\\RTF1 x}")}) {
        SCOPED_TRACE(bytes.toStdString());
        EXPECT_FALSE(rtfPlainText(bytes).has_value());
    }
}

TEST(RtfPlainText, SurvivesHostileInput)
{
    // Deep nesting, huge parameters and a truncated escape must neither crash nor hang.
    QByteArray deep = "{\\rtf1 ";
    deep += QByteArray(100000, '{');
    deep += "x";
    EXPECT_EQ(rtfPlainText(deep).value(), u"x"_s);
    EXPECT_EQ(rtfPlainText("{\\rtf1 \\u99999999999999999?a\\bin99999999999}").value(), u"a"_s);
    EXPECT_EQ(rtfPlainText("{\\rtf1 a\\'").value(), u"a"_s);
    EXPECT_EQ(rtfPlainText("{\\rtf1 a\\").value(), u"a"_s);
}

} // namespace
} // namespace kelmar
