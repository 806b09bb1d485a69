/*
 * Checks how ClipboardTextParagraphs cuts a text into paragraphs. A table of texts covers every
 * line-break form, lines at and just past the longest paragraph, and long runs of characters made
 * of several code units. Each text is cut, and the pieces are checked three ways: against the
 * blocks a QTextDocument makes of the same text, against grapheme boundaries at every cut inside a
 * line, and against paragraphAt for sampled positions. A second test checks that a long line of
 * words is cut just after blanks, without leaving short pieces.
 */
#include "widgets/clipboard_text_paragraphs.h"

#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <vector>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;

constexpr qsizetype longest = ClipboardTextParagraphs::longestParagraph;

// Repeats piece until the result holds at least length UTF-16 units, so it can overshoot by up to
// piece.size() - 1. A two-unit emoji, for example, always ends on a whole emoji.
QString runOf(const QString& piece, qsizetype length)
{
    QString text;
    while (text.size() < length)
        text += piece;
    return text;
}

struct CutText {
    const char* name;
    QString text;
};

// Each case aims at a way to cut wrongly. There is the empty text, and every break form including
// CR before CRLF. Lengths sit exactly at and one past the limit. Surrogate pairs, skin-tone
// modifiers, flag pairs, joined sequences and combining marks put a cut at risk of landing inside
// a character.
std::vector<CutText> cutTexts()
{
    return {
        {"nothing", QString()},
        {"one word", u"word"_s},
        {"short lines", u"one\ntwo\n\nthree"_s},
        {"a line break at the end", u"last line\n"_s},
        {"every kind of line break", u"a\r\nb\rc\u2029d\nline\u2028separator\r\n\r\r\n\n"_s},
        {"a line exactly as long as a paragraph", runOf(u"x"_s, longest) + u"\nnext"_s},
        {"a line one longer than a paragraph", runOf(u"x"_s, longest + 1) + u"\nnext"_s},
        {"a line without a blank, five paragraphs long", runOf(u"x"_s, 5 * longest + 17)},
        {"a line of words longer than a paragraph", runOf(u"word "_s, 3 * longest + 3) + u"\nnext line"_s},
        {"a long line of emoji", runOf(u"\U0001F600"_s, 3 * longest + 1)},
        {"a long line of emoji with skin tones", runOf(u"\U0001F44D\U0001F3FD"_s, 3 * longest)},
        {"a long line of flags", runOf(u"\U0001F1E9\U0001F1EA"_s, 3 * longest)},
        {"a long line of joined emoji", runOf(u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s, 2 * longest)},
        {"a long line of marked letters", runOf(u"e\u0301\u0323"_s, 3 * longest)},
        {"a long line of Arabic with marks", runOf(u"\u0628\u064E\u0633\u0652\u0645"_s, 3 * longest)},
        {"a long line ending right at a paragraph's end", runOf(u"y"_s, 2 * longest) + u"\r\nafter"_s},
        {"many lines and a long one", runOf(u"short line\n"_s, 40 * longest) + runOf(u"z"_s, 4 * longest)
                                          + u"\n"_s + runOf(u"end\n"_s, longest)},
    };
}

// The lines a text document makes of the text (a text edit's paragraphs).
QStringList documentLines(const QString& text)
{
    // The reference: one entry per block. A document always has at least one block, so the empty
    // text gives one empty line, matching the single joined string below.
    QTextDocument document;
    document.setPlainText(text);
    QStringList lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        lines << block.text();
    return lines;
}

// Whatever the text, its paragraphs hold all of it in order, each within the longest a
// paragraph may be and without a line break inside; joined where a line was cut, they are
// the lines a text document makes of it; and a cut never splits a character.
TEST(TextParagraphs, EveryTextIsCutIntoItsLinesAndLongLinesBetweenCharacters)
{
    for (const CutText& cut : cutTexts()) {
        SCOPED_TRACE(cut.name);
        const ClipboardTextParagraphs paragraphs(cut.text);
        // The text is kept unchanged, so offsets into it are offsets into cut.text.
        ASSERT_EQ(paragraphs.text(), cut.text);
        ASSERT_GE(paragraphs.count(), 1);
        EXPECT_EQ(paragraphs.start(0), 0);
        // The last paragraph's next is the text's size, so paragraphs and breaks together cover
        // the whole text.
        EXPECT_EQ(paragraphs.next(paragraphs.count() - 1), cut.text.size());
        EXPECT_FALSE(paragraphs.continuesLine(0));

        QStringList lines;
        QString joined;
        for (qsizetype paragraph = 0; paragraph < paragraphs.count(); ++paragraph) {
            SCOPED_TRACE(::testing::Message() << "paragraph " << paragraph);
            const QStringView text = paragraphs.textOf(paragraph);
            EXPECT_LE(text.size(), longest);
            for (const QChar character : text)
                ASSERT_FALSE(ClipboardTextParagraphs::isBreak(character));
            // The units between a paragraph's end and the next paragraph's start are the line
            // break that ends it.
            const QStringView lineBreak = QStringView(cut.text).mid(paragraphs.end(paragraph),
                                                                     paragraphs.next(paragraph) - paragraphs.end(paragraph));
            if (paragraph + 1 == paragraphs.count()) {
                EXPECT_TRUE(lineBreak.isEmpty());
            } else if (paragraphs.continuesLine(paragraph + 1)) {
                EXPECT_TRUE(lineBreak.isEmpty());
                EXPECT_FALSE(text.isEmpty());
            } else {
                // Only a single break may sit between lines; CRLF counts as one two-unit break.
                EXPECT_TRUE(lineBreak == u"\n" || lineBreak == u"\r" || lineBreak == u"\r\n" || lineBreak == u"\u2029")
                    << lineBreak.toString().toStdString();
            }
            // A paragraph that does not continue a line begins a new one, so the text joined so
            // far is a complete line.
            if (paragraph > 0 && !paragraphs.continuesLine(paragraph)) {
                lines << joined;
                joined.clear();
            }
            joined += text;
            // lineStart and lineEnd must bracket the paragraph, and lineStart must be the first
            // paragraph of its line.
            EXPECT_EQ(paragraphs.lineStart(paragraph) <= paragraph && paragraph <= paragraphs.lineEnd(paragraph), true);
            EXPECT_FALSE(paragraphs.continuesLine(paragraphs.lineStart(paragraph)));
        }
        lines << joined;
        EXPECT_EQ(lines, documentLines(cut.text));

        // Each cut lies between two characters of its line.
        for (qsizetype paragraph = 1; paragraph < paragraphs.count(); ++paragraph) {
            if (!paragraphs.continuesLine(paragraph))
                continue;
            // The finder is given the whole line, so the boundary check sees the characters on
            // both sides of the cut.
            const qsizetype lineStart = paragraphs.start(paragraphs.lineStart(paragraph));
            const qsizetype lineEnd = paragraphs.end(paragraphs.lineEnd(paragraph));
            QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, cut.text.constData() + lineStart,
                                           lineEnd - lineStart);
            characters.setPosition(paragraphs.start(paragraph) - lineStart);
            EXPECT_TRUE(characters.isAtBoundary()) << "a cut at " << paragraphs.start(paragraph);
        }
        // Every position is found in the paragraph that holds it (a line break's in the
        // paragraph it ends).
        for (qsizetype position = 0; position <= cut.text.size(); position += 1 + position / 7) {
            const qsizetype paragraph = paragraphs.paragraphAt(position);
            EXPECT_LE(paragraphs.start(paragraph), position);
            // The last paragraph also takes the position equal to the text's size.
            EXPECT_TRUE(position < paragraphs.next(paragraph) || paragraph + 1 == paragraphs.count()) << position;
        }
    }
}

// A line of words is cut after one of its blanks, so no word is split across paragraphs.
TEST(TextParagraphs, ALineOfWordsIsCutAfterBlanks)
{
    // "words " has a blank every six units, so there is always a blank close before the limit.
    const ClipboardTextParagraphs paragraphs(runOf(u"words "_s, 40 * longest));
    // At most longest units per piece, 40 * longest units need at least 40 pieces.
    ASSERT_GT(paragraphs.count(), 30);
    for (qsizetype paragraph = 1; paragraph < paragraphs.count(); ++paragraph) {
        ASSERT_TRUE(paragraphs.continuesLine(paragraph));
        EXPECT_EQ(paragraphs.text().at(paragraphs.start(paragraph) - 1), u' ') << paragraph;
        // Every piece but the last is within 128 units of the limit, so cutting after a blank
        // costs little room.
        EXPECT_GE(paragraphs.length(paragraph - 1), longest - 128);
    }
}

} // namespace
} // namespace kelmar
