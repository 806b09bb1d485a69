#include "history-views/clipboard_detail_text_feed.h"

#include "appearance/clipboard_emoji.h"

#include <QApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;

// What the view would show of the text set whole.
QString setWhole(const QString& text)
{
    QTextDocument document;
    document.setPlainText(text);
    return document.toPlainText();
}

QString allOf(const QTextEdit& view)
{
    QTextCursor all(view.document());
    all.select(QTextCursor::Document);
    return ClipboardDetailTextFeed::text(all);
}

QString repeated(const QString& piece, qsizetype length)
{
    QString text;
    while (text.size() < length)
        text += piece;
    return text.left(length);
}

struct FedText {
    const char* name;
    QString text;
};

const qsizetype block = ClipboardDetailTextFeed::longestBlock;

std::vector<FedText> fedTexts()
{
    return {
        {"nothing", QString()},
        {"short lines", u"one\ntwo\n\nthree"_s},
        {"every kind of paragraph break", u"a\r\nb\rc\u2029d\nline\u2028separator\r\n"_s},
        {"a line without a blank, five paragraphs long", repeated(u"x"_s, 5 * block + 17)},
        {"a line of words longer than a paragraph", repeated(u"word "_s, 3 * block + 3) + u"\nnext line"_s},
        {"a long line of emoji", repeated(u"\U0001F600"_s, 3 * block + 1)},
        {"emoji among words", repeated(u"\U0001F600 smile \U0001F468\u200D\U0001F469\u200D\U0001F467 family\n"_s, 2 * block)},
        {"a long line of marked letters", repeated(u"e\u0301"_s, 3 * block)},
        {"a long line ending right at a paragraph's end", repeated(u"y"_s, 2 * block) + u"\r\nafter"_s},
        {"many lines and a long one", repeated(u"short line\n"_s, 40 * block) + repeated(u"z"_s, 4 * block) + u"\n"_s
                                          + repeated(u"end\n"_s, block)},
    };
}

// Whatever the text, the view ends up showing it as setting it whole would, and no
// paragraph of the document is longer than a paragraph may be.
TEST(DetailTextFeed, EveryTextArrivesWholeInParagraphsOfBoundedLength)
{
    QTextBlockFormat spaced;
    spaced.setLineHeight(7, QTextBlockFormat::LineDistanceHeight);
    for (const FedText& fed : fedTexts()) {
        SCOPED_TRACE(fed.name);
        QTextEdit view;
        view.resize(500, 400);
        view.show();
        ClipboardDetailTextFeed feed(&view, spaced);
        feed.show(fed.text);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !feed.isFeeding(); }, 60000));
        EXPECT_EQ(allOf(view), setWhole(fed.text));
        EXPECT_EQ(feed.text(), fed.text);
        for (QTextBlock paragraph = view.document()->begin(); paragraph.isValid(); paragraph = paragraph.next()) {
            EXPECT_LE(paragraph.length() - 1, block);
            EXPECT_EQ(paragraph.blockFormat().lineHeight(), 7);
        }
        // Each character of the text is where documentPosition() says.
        const QString shown = view.document()->toPlainText();
        for (qsizetype at = 0; at < fed.text.size(); at += 97)
            if (fed.text.at(at) != u'\r' && fed.text.at(at) != u'\n' && fed.text.at(at) != QChar::ParagraphSeparator
                && fed.text.at(at) != QChar::LineSeparator) {
                ASSERT_EQ(shown.at(feed.documentPosition(at)), fed.text.at(at)) << "at " << at;
            }
    }
}

// The emoji of the document, and only they, are in the colour emoji font (joined
// sequences as one picture), however the text went in; the text after one keeps its font.
void expectEmojiInColourOnly(const QTextDocument& document)
{
    const QString colour = ClipboardEmoji::colorFamily();
    if (colour.isEmpty())
        return;
    for (QTextBlock paragraph = document.begin(); paragraph.isValid(); paragraph = paragraph.next()) {
        const QString text = paragraph.text();
        std::vector<bool> emoji(static_cast<size_t>(text.size()), false);
        for (const auto& [start, length] : ClipboardEmoji::emojiRanges(text))
            std::fill_n(emoji.begin() + start, length, true);
        for (auto piece = paragraph.begin(); !piece.atEnd(); ++piece) {
            const QTextFragment fragment = piece.fragment();
            const bool inColour = fragment.charFormat().fontFamilies().toStringList() == QStringList{colour};
            const qsizetype from = fragment.position() - paragraph.position();
            for (qsizetype at = from; at < from + fragment.length(); ++at)
                ASSERT_EQ(inColour, emoji[static_cast<size_t>(at)])
                    << "paragraph at " << paragraph.position() << ", character " << at << " of "
                    << text.left(40).toStdString();
        }
    }
}

// A text shown in part goes on where it stopped (also inside a long line), and ends up as
// the whole text set at once, its emoji in colour.
TEST(DetailTextFeed, TheRestOfATextGoesOnWhereItsFirstPartStopped)
{
    for (const FedText& fed : fedTexts()) {
        for (const qsizetype firstPart : {qsizetype(1), qsizetype(2), block / 2, block + 3, 3 * block}) {
            if (firstPart > fed.text.size())
                continue;
            SCOPED_TRACE(::testing::Message() << fed.name << ", first " << firstPart);
            QTextEdit view;
            ClipboardDetailTextFeed feed(&view, QTextBlockFormat());
            feed.show(fed.text.left(firstPart));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !feed.isFeeding(); }, 60000));
            feed.extend(fed.text);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !feed.isFeeding(); }, 60000));
            EXPECT_EQ(allOf(view), setWhole(fed.text));
            expectEmojiInColourOnly(*view.document());
        }
    }
}

// A long text goes in over many turns of the event loop: the window answers between
// its pieces, and the text grows piece by piece until all of it is in.
TEST(DetailTextFeed, ALongTextGoesInWhileTheEventLoopTurns)
{
    for (const QString& text : {repeated(u"a line of a log, with words\n"_s, 300'000),
                                repeated(u"minified,"_s, 300'000)}) {
        QTextEdit view;
        view.resize(600, 500);
        view.show();
        ClipboardDetailTextFeed feed(&view, QTextBlockFormat());
        bool finished = false;
        QObject::connect(&feed, &ClipboardDetailTextFeed::finished, [&] { finished = true; });
        feed.show(text);
        ASSERT_FALSE(finished) << "a text of megabytes went in within one turn";
        std::vector<int> seen;
        QTimer turn;
        QObject::connect(&turn, &QTimer::timeout, [&] {
            const int characters = view.document()->characterCount();
            if (seen.empty() || seen.back() != characters)
                seen.push_back(characters);
        });
        turn.start(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 300000));
        turn.stop();
        EXPECT_GE(seen.size(), 10u) << "the text did not arrive in pieces between turns";
        EXPECT_EQ(allOf(view), setWhole(text));
    }
}

// A feed replaced by another leaves nothing of the first behind.
TEST(DetailTextFeed, AnotherTextReplacesOneGoingIn)
{
    QTextEdit view;
    ClipboardDetailTextFeed feed(&view, QTextBlockFormat());
    feed.show(repeated(u"first text "_s, 3'000'000));
    ASSERT_TRUE(feed.isFeeding());
    feed.show(u"second"_s);
    EXPECT_FALSE(feed.isFeeding());
    QCoreApplication::processEvents();
    EXPECT_EQ(allOf(view), u"second"_s);
}

} // namespace
} // namespace kelmar
