#include "widgets/clipboard_large_text_view.h"

#include "appearance/clipboard_emoji.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;

constexpr int margin = 20;
constexpr qreal spacing = 7;

QFont proseFont()
{
    QFont font;
    font.setPointSizeF(14 * 0.75 + 0.5);
    return font;
}

QFont codeFont()
{
    QFont font;
    font.setFamily(u"monospace"_s);
    font.setStyleHint(QFont::Monospace);
    font.setPointSizeF(13 * 0.75 + 0.25);
    return font;
}

// The view as the history window's detail pane dresses it.
void dress(ClipboardLargeTextView& view, const QFont& font, QSize size)
{
    view.setFrameShape(QFrame::NoFrame);
    view.setDocumentMargin(margin);
    view.setLineSpacing(spacing);
    view.setTextFont(font);
    view.resize(size);
}

// A read-only text edit dressed as the detail pane's text was before it showed texts of
// any length: the look a text that is not long must keep.
std::unique_ptr<QTextEdit> textEdit(const QString& text, const QFont& font, QSize size,
                                    const QList<QTextLayout::FormatRange>& formats)
{
    auto edit = std::make_unique<QTextEdit>();
    edit->setReadOnly(true);
    edit->setTextInteractionFlags(Qt::TextSelectableByMouse);
    edit->setFrameShape(QFrame::NoFrame);
    edit->document()->setDocumentMargin(margin);
    edit->document()->setDefaultFont(font);
    edit->setPlainText(text);
    QTextBlockFormat spaced;
    spaced.setLineHeight(spacing, QTextBlockFormat::LineDistanceHeight);
    QTextCursor all(edit->document());
    all.select(QTextCursor::Document);
    all.mergeBlockFormat(spaced);
    for (const QTextLayout::FormatRange& range : formats) {
        QTextCursor run(edit->document());
        run.setPosition(range.start);
        run.setPosition(range.start + range.length, QTextCursor::KeepAnchor);
        run.mergeCharFormat(range.format);
    }
    // Its emoji in the colour emoji font, as the pane showed them.
    for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next())
        for (const QTextLayout::FormatRange& range : ClipboardEmoji::formats(block.text())) {
            QTextCursor run(edit->document());
            run.setPosition(block.position() + range.start);
            run.setPosition(block.position() + range.start + range.length, QTextCursor::KeepAnchor);
            run.mergeCharFormat(range.format);
        }
    edit->resize(size);
    return edit;
}

QString repeated(const QString& piece, qsizetype length)
{
    QString text;
    text.reserve(length + piece.size());
    while (text.size() < length)
        text += piece;
    return text;
}

// Lines numbered so that each shows where it is, some of them wrapping.
QString numberedLines(qsizetype length, const QString& lineBreak = u"\n"_s)
{
    QString text;
    text.reserve(length + 200);
    for (int line = 0; text.size() < length; ++line) {
        text += u"line %1 of the text"_s.arg(line);
        if (line % 7 == 3)
            text += u", which goes on and on with more words than fit on one line of the view, twice over at least"_s;
        text += lineBreak;
    }
    return text;
}

// Empty when the pictures are the same; else how many pixels differ and where. The two
// pictures are kept in the folder KELMAR_LARGE_TEXT_DIFFS names, when it is set.
QString pixelsDiffer(const QImage& mine, const QImage& reference, const char* name)
{
    if (mine == reference)
        return {};
    if (mine.size() != reference.size())
        return u"the sizes differ"_s;
    const QImage a = mine.convertToFormat(QImage::Format_ARGB32);
    const QImage b = reference.convertToFormat(QImage::Format_ARGB32);
    int differing = 0;
    QRect where;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                ++differing;
                where |= QRect(x, y, 1, 1);
            }
    if (const QString folder = qEnvironmentVariable("KELMAR_LARGE_TEXT_DIFFS"); !folder.isEmpty()) {
        const QString stem = folder + QLatin1Char('/') + QString::fromLatin1(name).replace(QLatin1Char(' '), QLatin1Char('-'));
        mine.save(stem + u"-view.png"_s);
        reference.save(stem + u"-textedit.png"_s);
    }
    return u"%1 pixels differ from the text edit's, within %2,%3 %4 × %5"_s.arg(differing)
        .arg(where.x())
        .arg(where.y())
        .arg(where.width())
        .arg(where.height());
}

struct LookCase {
    const char* name;
    QString text;
    QFont font;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    // Selected (start, end), when start < end.
    qsizetype selectionStart = 0;
    qsizetype selectionEnd = 0;
    QList<QTextLayout::FormatRange> formats = {};
};

QList<QTextLayout::FormatRange> coloured(const QString& text, const QStringList& words, const QColor& colour)
{
    QList<QTextLayout::FormatRange> formats;
    for (qsizetype at = 0; at < text.size(); ++at)
        for (const QString& word : words)
            if (QStringView(text).mid(at).startsWith(word)) {
                QTextCharFormat format;
                format.setForeground(colour);
                formats.append(QTextLayout::FormatRange{int(at), int(word.size()), format});
                at += word.size() - 1;
                break;
            }
    return formats;
}

// A text that is not long looks exactly as the text edit showed it: fonts, wrapping, the
// 7 pixels between lines, the margin, each paragraph's direction, code colours, the
// selection, emoji and tabs; and, scrolled, the same range and lines at every place.
TEST(LargeTextView, ATextThatIsNotLongLooksAsTheTextEditShowedIt)
{
    const QString prose
        = u"A paragraph of prose long enough to wrap a few times in a narrow view, with a word "
          "that is far too long to fit anywhere: Donaudampfschifffahrtsgesellschaftskapitänsmützenabzeichen.\n"
          "\n\tA tab, then 👍🏽 an emoji, é and e\u0301.\r\nThe last line"_s;
    const QString mixed = u"Hello, world\nمرحبا بالعالم، هذا نص عربي طويل بما يكفي ليلتف في العرض الضيق\n12345\n"
                          "English again with عربي inside"_s;
    const QString code = u"#!/bin/sh\n# a comment\nif [ \"$1\" = 42 ]; then\n    echo \"kelmar\" 3.14\nfi\n"_s;
    const std::vector<LookCase> cases{
        {"plain words", u"plain words here"_s, proseFont()},
        {"prose", prose, proseFont()},
        {"prose selected over lines", prose, proseFont(), Qt::LeftToRight, 40, 190},
        {"a selection over a line break", u"first line\nsecond line\nthird"_s, proseFont(), Qt::LeftToRight, 6, 17},
        {"Arabic and English", mixed, proseFont()},
        {"Arabic and English in a right-to-left window", mixed, proseFont(), Qt::RightToLeft, 20, 50},
        {"coloured code", code, codeFont(), Qt::LeftToRight, 0, 0, coloured(code, {u"if"_s, u"42"_s, u"\"kelmar\""_s}, Qt::darkMagenta)},
        {"nothing", QString(), proseFont()},
    };
    for (const LookCase& look : cases) {
        SCOPED_TRACE(look.name);
        const QSize size(360, 320);
        auto edit = textEdit(look.text, look.font, size, look.formats);
        ClipboardLargeTextView view;
        dress(view, look.font, size);
        view.setPlainText(look.text);
        view.setFormats(look.formats);
        for (QWidget* widget : {static_cast<QWidget*>(edit.get()), static_cast<QWidget*>(&view)}) {
            widget->setLayoutDirection(look.direction);
            widget->show();
        }
        if (look.selectionEnd > look.selectionStart) {
            QTextCursor selection(edit->document());
            selection.setPosition(int(look.selectionStart));
            selection.setPosition(int(look.selectionEnd), QTextCursor::KeepAnchor);
            edit->setTextCursor(selection);
            view.setSelection(look.selectionStart, look.selectionEnd);
        }
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isLayingOut(); }, 10000));
        QCoreApplication::processEvents();
        ASSERT_EQ(view.verticalScrollBar()->maximum(), edit->verticalScrollBar()->maximum());
        const QString differs = pixelsDiffer(view.grab().toImage(), edit->grab().toImage(), look.name);
        EXPECT_TRUE(differs.isEmpty()) << differs.toStdString();
    }
}

TEST(LargeTextView, ATallTextScrollsAsTheTextEditScrolledIt)
{
    const QString text = numberedLines(6000);
    const QSize size(380, 260);
    auto edit = textEdit(text, proseFont(), size, {});
    ClipboardLargeTextView view;
    dress(view, proseFont(), size);
    view.setPlainText(text);
    edit->show();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Once laid out on idle turns, the range is the text edit's to the pixel.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isLayingOut(); }, 10000));
    // (The text edit lays its text out on later turns too.)
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view.verticalScrollBar()->maximum() == edit->verticalScrollBar()->maximum(); }, 10000))
        << view.verticalScrollBar()->maximum() << " ≠ " << edit->verticalScrollBar()->maximum();
    ASSERT_GT(view.verticalScrollBar()->maximum(), 1000);
    EXPECT_EQ(view.verticalScrollBar()->singleStep(), edit->verticalScrollBar()->singleStep());
    EXPECT_EQ(view.verticalScrollBar()->pageStep(), edit->verticalScrollBar()->pageStep());
    const int maximum = view.verticalScrollBar()->maximum();
    for (const int value : {0, 37, maximum / 2, maximum - 5, maximum}) {
        SCOPED_TRACE(value);
        view.verticalScrollBar()->setValue(value);
        edit->verticalScrollBar()->setValue(value);
        QCoreApplication::processEvents();
        const QString differs = pixelsDiffer(view.grab().toImage(), edit->grab().toImage(), "scrolled");
        EXPECT_TRUE(differs.isEmpty()) << differs.toStdString();
    }
}

struct LongText {
    const char* name;
    QString text;
};

std::vector<LongText> longTexts()
{
    QString mixed = numberedLines(600'000, u"\r\n"_s);
    mixed += repeated(u"{\"key\":[1,2,3]},"_s, 400'000) + u"\u2029"_s + numberedLines(300'000) + u"\rend"_s;
    return {
        {"short lines", numberedLines(1'500'000)},
        {"one line of words", repeated(u"word,and more "_s, 1'500'000)},
        {"lines, line breaks of every kind and a long line", mixed},
    };
}

// A text of megabytes is there whole, and what is selected of it is copied as it was,
// line breaks and all; yet only the paragraphs that show are laid out, wherever the view
// is scrolled to and however it is resized.
TEST(LargeTextView, ALongTextIsThereWholeButOnlyWhatShowsIsLaidOut)
{
    for (const LongText& long_ : longTexts()) {
        SCOPED_TRACE(long_.name);
        ClipboardLargeTextView view;
        dress(view, proseFont(), QSize(500, 400));
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.setPlainText(long_.text);
        EXPECT_EQ(view.toPlainText(), long_.text);
        // A screenful is a few dozen lines; paragraphs of long lines hold many lines each.
        const auto fewLaidOut = [&] { return view.laidOutParagraphs() <= 120; };
        EXPECT_TRUE(fewLaidOut()) << view.laidOutParagraphs();
        EXPECT_FALSE(view.isLayingOut());
        QScrollBar* bar = view.verticalScrollBar();
        ASSERT_GT(bar->maximum(), 10 * view.viewport()->height());
        for (const int value : {bar->maximum() / 3, bar->maximum() / 2, bar->maximum()}) {
            bar->setValue(value);
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(fewLaidOut()) << view.laidOutParagraphs();
        view.resize(420, 360);
        QCoreApplication::processEvents();
        EXPECT_TRUE(fewLaidOut()) << view.laidOutParagraphs();
        EXPECT_GT(view.laidOutParagraphs(), 0);

        view.selectAll();
        view.copy();
        EXPECT_EQ(QApplication::clipboard()->text(), long_.text);
        view.setSelection(long_.text.size() / 3, long_.text.size() / 3 + 100'000);
        view.copy();
        EXPECT_EQ(QApplication::clipboard()->text(), long_.text.mid(long_.text.size() / 3, 100'000));
    }
}

// The paragraphs on show lie one under the other with nothing between or over them, each
// line within the view's width; a position found under a point of a paragraph is that
// paragraph's.
void expectLaidOutRight(ClipboardLargeTextView& view)
{
    const ClipboardTextParagraphs& paragraphs = view.paragraphs();
    const int width = view.viewport()->width() - 2 * margin;
    const qsizetype first = view.topParagraph();
    QRect above = view.paragraphRect(first);
    EXPECT_LE(above.top(), view.viewport()->height());
    for (qsizetype paragraph = first; paragraph < paragraphs.count(); ++paragraph) {
        const QRect rect = view.paragraphRect(paragraph);
        if (rect.top() >= view.viewport()->height())
            break;
        if (paragraph > first) {
            EXPECT_EQ(rect.top(), above.bottom() + 1) << "paragraph " << paragraph;
        }
        above = rect;
        // Its first and last characters are drawn within it and within the width.
        // (The end of a paragraph that a long line goes on from is the next one's start.)
        const qsizetype last = paragraphs.continuesLine(std::min(paragraph + 1, paragraphs.count() - 1))
                                   ? std::max(paragraphs.start(paragraph), paragraphs.end(paragraph) - 1)
                                   : paragraphs.end(paragraph);
        for (const qsizetype position : {paragraphs.start(paragraph), last}) {
            const QRect at = view.positionRect(position);
            ASSERT_FALSE(at.isEmpty()) << "paragraph " << paragraph << " is not laid out";
            EXPECT_TRUE(rect.contains(at.topLeft())) << "paragraph " << paragraph;
            EXPECT_LE(at.left(), margin + width + 1);
            EXPECT_GE(at.left(), margin - 1);
            if (at.top() >= 0 && at.bottom() < view.viewport()->height()) {
                const qsizetype found = view.positionAt(at.center());
                EXPECT_EQ(paragraphs.paragraphAt(found), paragraph) << "at " << position;
            }
        }
    }
}

// With a long text shown in the middle, the view resized narrower, wider, lower and
// taller keeps the paragraph at its top there and lays the text out right at the new
// size; scrolled to its ends, the text begins and ends at the margin.
TEST(LargeTextView, AResizeKeepsThePlaceAndLaysTheTextOutRight)
{
    for (const LongText& long_ : longTexts()) {
        SCOPED_TRACE(long_.name);
        ClipboardLargeTextView view;
        dress(view, proseFont(), QSize(600, 420));
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.setPlainText(long_.text);
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
        QCoreApplication::processEvents();
        const qsizetype top = view.topParagraph();
        for (const QSize size : {QSize(380, 420), QSize(900, 420), QSize(900, 200), QSize(520, 700), QSize(600, 420)}) {
            SCOPED_TRACE(::testing::Message() << size.width() << " × " << size.height());
            view.resize(size);
            QCoreApplication::processEvents();
            EXPECT_EQ(view.topParagraph(), top);
            expectLaidOutRight(view);
        }
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        expectLaidOutRight(view);
        const qsizetype last = view.paragraphs().count() - 1;
        EXPECT_EQ(view.paragraphRect(last).bottom() + 1 + margin, view.viewport()->height());
        view.verticalScrollBar()->setValue(0);
        QCoreApplication::processEvents();
        expectLaidOutRight(view);
        EXPECT_EQ(view.paragraphRect(0).top(), margin);
        EXPECT_EQ(view.positionAt(QPoint(margin, margin + 2)), 0);
    }
}

// A step up or down moves what shows by the step, though the paragraphs coming into view
// turn out taller or shorter than the view had guessed.
TEST(LargeTextView, AScrollStepMovesTheTextByTheStep)
{
    const QString text = repeated(u"short\n"_s, 30'000) + repeated(u"a long line of words that wraps, "_s, 60'000)
                         + u"\n"_s + repeated(u"short\n"_s, 30'000);
    ClipboardLargeTextView view;
    dress(view, proseFont(), QSize(400, 300));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setPlainText(text);
    QScrollBar* bar = view.verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    QCoreApplication::processEvents();
    for (const QAbstractSlider::SliderAction action :
         {QAbstractSlider::SliderSingleStepSub, QAbstractSlider::SliderSingleStepAdd,
          QAbstractSlider::SliderSingleStepSub}) {
        for (int step = 0; step < 60; ++step) {
            const qsizetype watched = view.positionAt(QPoint(margin + 4, view.viewport()->height() / 2));
            const int before = view.positionRect(watched).top();
            bar->triggerAction(action);
            QCoreApplication::processEvents();
            const int moved = view.positionRect(watched).top() - before;
            ASSERT_EQ(moved, action == QAbstractSlider::SliderSingleStepSub ? bar->singleStep() : -bar->singleStep())
                << "step " << step;
        }
    }
}

// The text is selected with the mouse: a drag from one character to another, a word by a
// double click, the whole line (however long) by a triple click, Shift and a click to
// extend; each selection is copied as the text has it.
TEST(LargeTextView, TheMouseSelectsCharactersWordsAndLines)
{
    const QString longLine = repeated(u"alpha beta gamma "_s, 3 * ClipboardTextParagraphs::longestParagraph);
    const QString text = u"first line here\r\nsecond words line\n"_s + longLine + u"\nlast"_s;
    ClipboardLargeTextView view;
    dress(view, proseFont(), QSize(420, 400));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setPlainText(text);
    QWidget* viewport = view.viewport();
    const auto at = [&](qsizetype position) { return view.positionRect(position).center() + QPoint(1, 0); };

    // A drag from the "l" of "line" on the first line to the "w" of "words".
    const qsizetype from = text.indexOf(u"line"_s);
    const qsizetype to = text.indexOf(u"words"_s);
    QTest::mousePress(viewport, Qt::LeftButton, {}, at(from) - QPoint(1, 0));
    QTest::mouseMove(viewport, at((from + to) / 2));
    QTest::mouseMove(viewport, at(to) - QPoint(1, 0));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at(to) - QPoint(1, 0));
    EXPECT_EQ(view.selectedText(), text.mid(from, to - from));
    EXPECT_EQ(view.selectedText(), u"line here\r\nsecond "_s);
    if (QApplication::clipboard()->supportsSelection()) {
        EXPECT_EQ(QApplication::clipboard()->text(QClipboard::Selection), view.selectedText());
    }

    // Shift and a click extends it.
    const qsizetype further = text.indexOf(u"second"_s);
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, at(further + 2) - QPoint(1, 0));
    EXPECT_EQ(view.selectedText(), text.mid(from, further + 2 - from));

    // A double click selects the word under it.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at(to + 2));
    EXPECT_EQ(view.selectedText(), u"words"_s);

    // Held after the double click, a drag selects whole words, forward and back, telling
    // of each new selection once.
    {
        const qsizetype inLine = text.indexOf(u"line"_s, to);
        const qsizetype inSecond = text.indexOf(u"second"_s);
        int told = 0;
        const QMetaObject::Connection telling =
            QObject::connect(&view, &ClipboardLargeTextView::selectionChanged, [&told] { ++told; });
        const auto move = [&](qsizetype position) {
            QMouseEvent event(QEvent::MouseMove, at(position), viewport->mapToGlobal(at(position)), Qt::NoButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &event);
        };
        move(inLine + 1);
        EXPECT_EQ(view.selectedText(), u"words line"_s);
        EXPECT_EQ(told, 1);
        move(inSecond + 2);
        EXPECT_EQ(view.selectedText(), u"second words"_s);
        EXPECT_EQ(told, 2);
        QObject::disconnect(telling);
        QMouseEvent release(QEvent::MouseButtonRelease, at(inSecond + 2), viewport->mapToGlobal(at(inSecond + 2)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &release);
    }

    // A triple click selects the line, all of a long one.
    const qsizetype inLong = text.indexOf(u"gamma"_s);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at(inLong + 1));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at(inLong + 1));
    EXPECT_EQ(view.selectedText(), longLine);

    // A click elsewhere ends the selection.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at(2));
    EXPECT_FALSE(view.hasSelection());
}

// The keys move the caret as in a text edit whose text the keyboard selects: by a
// character (a letter with its mark, an emoji, a line break), a word, a line (keeping the
// caret's column), to the line's ends and the text's; with Shift they select from where
// the caret was. Right and left go by what the eye sees: in a right-to-left line, left
// goes on through the text. The caret shows, and a screen reader reads it and the
// selection.
TEST(LargeTextView, TheKeysMoveTheCaretAndShiftSelects)
{
    const QString first = u"alpha beta gamma delta"_s;
    const QString arabic = u"أهلا بكم في النص"_s;
    const QString text = first + u"\r\nshort\n"_s + arabic + u"\ne\u0301 👍🏽 end"_s;
    const qsizetype shortLine = text.indexOf(u"short"_s);
    const qsizetype arabicLine = text.indexOf(arabic);
    const qsizetype marked = text.indexOf(u"e\u0301"_s);
    const qsizetype emoji = text.indexOf(u"👍🏽"_s);
    const qsizetype end = text.size();
    ClipboardLargeTextView view;
    view.setAccessibleName(u"Preview"_s);
    dress(view, codeFont(), QSize(420, 300));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setPlainText(text);
    view.setFocus();
    QAccessibleTextInterface* reading = QAccessible::queryAccessibleInterface(&view)->textInterface();
    ASSERT_NE(reading, nullptr);

    struct Key {
        const char* name;
        qsizetype from;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        qsizetype anchor;
        qsizetype caret;
    };
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const std::vector<Key> keys{
        {"Right", 0, Qt::Key_Right, {}, 1, 1},
        {"Shift+Right", 0, Qt::Key_Right, shift, 0, 1},
        {"Left", 3, Qt::Key_Left, {}, 2, 2},
        {"Shift+Left", 3, Qt::Key_Left, shift, 3, 2},
        {"Ctrl+Right", 0, Qt::Key_Right, ctrl, 6, 6},
        {"Ctrl+Shift+Right", 0, Qt::Key_Right, ctrl | shift, 0, 6},
        {"Ctrl+Left", 8, Qt::Key_Left, ctrl, 6, 6},
        {"Ctrl+Shift+Left", 8, Qt::Key_Left, ctrl | shift, 8, 6},
        {"Right over a line break", first.size(), Qt::Key_Right, {}, shortLine, shortLine},
        {"Left back over it", shortLine, Qt::Key_Left, {}, first.size(), first.size()},
        {"End", 2, Qt::Key_End, {}, first.size(), first.size()},
        {"Shift+End", 2, Qt::Key_End, shift, 2, first.size()},
        {"Home", 10, Qt::Key_Home, {}, 0, 0},
        {"Shift+Home", 10, Qt::Key_Home, shift, 10, 0},
        {"Down", 3, Qt::Key_Down, {}, shortLine + 3, shortLine + 3},
        {"Shift+Down", 3, Qt::Key_Down, shift, 3, shortLine + 3},
        {"Up", shortLine + 4, Qt::Key_Up, {}, 4, 4},
        {"Shift+Up", shortLine + 4, Qt::Key_Up, shift, shortLine + 4, 4},
        {"Right in a right-to-left line", arabicLine + 4, Qt::Key_Right, {}, arabicLine + 3, arabicLine + 3},
        {"Left in a right-to-left line", arabicLine + 4, Qt::Key_Left, {}, arabicLine + 5, arabicLine + 5},
        {"Right over a letter and its mark", marked, Qt::Key_Right, {}, marked + 2, marked + 2},
        {"Right over an emoji", emoji, Qt::Key_Right, {}, emoji + 4, emoji + 4},
        {"Left back over the emoji", emoji + 4, Qt::Key_Left, shift, emoji + 4, emoji},
        {"Ctrl+End", 5, Qt::Key_End, ctrl, end, end},
        {"Ctrl+Shift+End", 5, Qt::Key_End, ctrl | shift, 5, end},
        {"Ctrl+Home", shortLine + 2, Qt::Key_Home, ctrl, 0, 0},
        {"Ctrl+Shift+Home", shortLine + 2, Qt::Key_Home, ctrl | shift, shortLine + 2, 0},
    };
    for (const Key& key : keys) {
        SCOPED_TRACE(key.name);
        view.setSelection(key.from, key.from);
        QTest::keyClick(&view, key.key, key.modifiers);
        EXPECT_EQ(view.cursorPosition(), key.caret);
        EXPECT_EQ(std::pair(view.selectionStart(), view.selectionEnd()),
                  std::pair(std::min(key.anchor, key.caret), std::max(key.anchor, key.caret)));
        // What a screen reader is told.
        EXPECT_EQ(reading->cursorPosition(), int(key.caret));
        int start = -1;
        int stop = -1;
        reading->selection(0, &start, &stop);
        EXPECT_EQ(reading->selectionCount(), key.anchor == key.caret ? 0 : 1);
        if (key.anchor != key.caret) {
            EXPECT_EQ(std::pair(start, stop), std::pair(int(view.selectionStart()), int(view.selectionEnd())));
        }
    }

    // The caret is drawn where it is (still, with no timer), in the text's colour.
    view.setSelection(2, 2);
    QCoreApplication::processEvents();
    const QRect caret = view.positionRect(2);
    const QImage shown = view.viewport()->grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(caret.left(), caret.center().y())).rgb(),
              view.palette().color(QPalette::Active, QPalette::Text).rgb());

    // Up and down keep the caret's column over a shorter line.
    view.setSelection(18, 18);
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(view.cursorPosition(), shortLine + 5);
    QTest::keyClick(&view, Qt::Key_Up);
    EXPECT_EQ(view.cursorPosition(), 18);
}

// Page Down and Up move the caret a view's height and scroll the text a page, so the
// caret stays in its place on screen; with Shift they select. Ctrl+End shows the last
// line whole, and the margin below it, however long the text; Space and Shift+Space
// scroll a page, Ctrl+A selects all of it, which Ctrl+C copies as it was.
TEST(LargeTextView, PagesTheEndsSelectAllAndCopy)
{
    const QString text = numberedLines(400'000, u"\r\n"_s);
    ClipboardLargeTextView view;
    dress(view, proseFont(), QSize(420, 300));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setPlainText(text);
    view.setFocus();
    QScrollBar* bar = view.verticalScrollBar();
    const int page = bar->pageStep();
    const qsizetype start = text.indexOf(u"line 40 "_s);
    view.setSelection(start, start);
    view.ensureVisible(start);
    QCoreApplication::processEvents();
    for (const auto& [name, key, modifiers, down] :
         {std::tuple{"Page Down", Qt::Key_PageDown, Qt::KeyboardModifiers(), true},
          std::tuple{"Page Up", Qt::Key_PageUp, Qt::KeyboardModifiers(), false},
          std::tuple{"Shift+Page Down", Qt::Key_PageDown, Qt::KeyboardModifiers(Qt::ShiftModifier), true}}) {
        SCOPED_TRACE(name);
        const qsizetype caretBefore = view.cursorPosition();
        const int onScreen = view.positionRect(caretBefore).top();
        const int scrolled = bar->value();
        QTest::keyClick(&view, key, modifiers);
        QCoreApplication::processEvents();
        EXPECT_EQ(bar->value() - scrolled, down ? page : -page);
        EXPECT_NE(view.cursorPosition(), caretBefore);
        EXPECT_EQ(down, view.cursorPosition() > caretBefore);
        EXPECT_NEAR(view.positionRect(view.cursorPosition()).top(), onScreen, bar->singleStep());
        EXPECT_EQ(view.hasSelection(), modifiers != Qt::NoModifier);
        if (view.hasSelection()) {
            EXPECT_EQ(view.selectionStart(), caretBefore);
        }
    }

    for (const auto& [name, modifiers, moves] : {std::tuple{"Space", Qt::KeyboardModifiers(), page},
                                                 std::tuple{"Shift+Space", Qt::KeyboardModifiers(Qt::ShiftModifier), -page}}) {
        SCOPED_TRACE(name);
        const qsizetype caret = view.cursorPosition();
        const int scrolled = bar->value();
        QTest::keyClick(&view, Qt::Key_Space, modifiers);
        EXPECT_EQ(bar->value() - scrolled, moves);
        EXPECT_EQ(view.cursorPosition(), caret);
    }

    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
    const QRect last = view.positionRect(text.size());
    ASSERT_FALSE(last.isEmpty());
    EXPECT_GE(last.top(), 0);
    EXPECT_LE(last.bottom() + margin, view.viewport()->height()) << "the last line is not shown whole";
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(view.cursorPosition(), 0);

    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.selectionStart(), 0);
    EXPECT_EQ(view.selectionEnd(), text.size());
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), text);
}

// Ctrl and the wheel make the text a point larger or smaller a notch, as the text edit did;
// the paragraph at the top stays there.
TEST(LargeTextView, CtrlAndTheWheelZoomTheText)
{
    ClipboardLargeTextView view;
    dress(view, proseFont(), QSize(420, 300));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setPlainText(numberedLines(300'000));
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
    QCoreApplication::processEvents();
    const qsizetype top = view.topParagraph();
    const int lineBefore = view.paragraphRect(top + 1).height();
    const qreal pointsBefore = view.textFont().pointSizeF();
    const QPointF inside(100, 100);
    QWheelEvent notches(inside, view.viewport()->mapToGlobal(inside), QPoint(), QPoint(0, 240), Qt::NoButton,
                        Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &notches);
    EXPECT_DOUBLE_EQ(view.textFont().pointSizeF(), pointsBefore + 2);
    EXPECT_EQ(view.topParagraph(), top);
    EXPECT_GT(view.paragraphRect(top + 1).height(), lineBefore);
    expectLaidOutRight(view);
}

// The rest of a text whose first part shows keeps the view where it was, what was
// selected and its colours; another text starts at its top with nothing selected and no
// colours, even one that begins as the text shown did.
TEST(LargeTextView, TheRestOfATextKeepsThePlaceAndTheSelection)
{
    const QString whole = numberedLines(800'000);
    const QString firstPart = whole.left(64 * 1024);
    ClipboardLargeTextView view;
    dress(view, proseFont(), QSize(420, 300));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setPlainText(firstPart);
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
    QCoreApplication::processEvents();
    const qsizetype top = view.topParagraph();
    const int topAt = view.paragraphRect(top).top();
    view.setSelection(1000, 1200);
    const QList<QTextLayout::FormatRange> colours = coloured(firstPart, {u"line"_s}, Qt::darkMagenta);
    view.setFormats(colours);

    view.showRestOfText(ClipboardTextParagraphs(whole));
    EXPECT_EQ(view.toPlainText(), whole);
    EXPECT_EQ(view.topParagraph(), top);
    EXPECT_EQ(view.paragraphRect(top).top(), topAt);
    EXPECT_EQ(view.selectionStart(), 1000);
    EXPECT_EQ(view.selectionEnd(), 1200);
    EXPECT_EQ(view.formats().size(), colours.size());
    expectLaidOutRight(view);

    for (const QString& another : {whole + u" and more"_s, u"another text"_s}) {
        view.setSelection(1000, 1200);
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
        view.setFormats(colours);
        view.setPlainText(another);
        EXPECT_EQ(view.verticalScrollBar()->value(), 0);
        EXPECT_FALSE(view.hasSelection());
        EXPECT_EQ(view.cursorPosition(), 0);
        EXPECT_EQ(view.topParagraph(), 0);
        EXPECT_TRUE(view.formats().isEmpty());
    }
}

// A screen reader reads the view as read-only text of many lines under its name: all of
// its characters, a word, a line or a sentence around a place, even within a line of
// megabytes, and the selection, which it can also set.
TEST(LargeTextView, AScreenReaderReadsAndSelectsTheText)
{
    const QString longLine = repeated(u"alpha beta gamma. "_s, 1'800'000);
    const QString text = u"first line\nsecond line\n"_s + longLine + u"\nlast line"_s;
    ClipboardLargeTextView view;
    view.setAccessibleName(u"Preview"_s);
    dress(view, proseFont(), QSize(420, 300));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setPlainText(text);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::EditableText);
    EXPECT_EQ(accessible->text(QAccessible::Name), u"Preview"_s);
    EXPECT_TRUE(accessible->state().readOnly);
    EXPECT_TRUE(accessible->state().multiLine);
    EXPECT_TRUE(accessible->state().focusable);
    QAccessibleTextInterface* reading = accessible->textInterface();
    ASSERT_NE(reading, nullptr);
    EXPECT_EQ(reading->characterCount(), text.size());
    EXPECT_EQ(reading->text(0, int(text.size())), text);

    struct Reading {
        const char* what;
        int offset;
        QAccessible::TextBoundaryType boundary;
        QString expected;
    };
    const int inLong = int(text.indexOf(longLine)) + int(longLine.size() / 2);
    const int gamma = int(text.indexOf(u"gamma"_s, inLong));
    for (const Reading& read : {Reading{"a word", 12, QAccessible::WordBoundary, u"second"_s},
                                Reading{"a line", 13, QAccessible::LineBoundary, u"second line\n"_s},
                                Reading{"the last line", int(text.size()) - 2, QAccessible::LineBoundary, u"last line"_s},
                                Reading{"a character", 1, QAccessible::CharBoundary, u"i"_s},
                                Reading{"a word within a long line", gamma + 1, QAccessible::WordBoundary, u"gamma"_s}}) {
        SCOPED_TRACE(read.what);
        int start = -1;
        int end = -1;
        const QString found = reading->textAtOffset(read.offset, read.boundary, &start, &end);
        EXPECT_EQ(found, read.expected);
        EXPECT_EQ(text.mid(start, end - start), found);
    }
    int start = -1;
    int end = -1;
    EXPECT_EQ(reading->textAfterOffset(1, QAccessible::LineBoundary, &start, &end), u"second line\n"_s);
    EXPECT_EQ(reading->textBeforeOffset(13, QAccessible::LineBoundary, &start, &end), u"first line\n"_s);
    EXPECT_EQ(start, 0);

    EXPECT_EQ(reading->selectionCount(), 0);
    view.setSelection(6, 10);
    ASSERT_EQ(reading->selectionCount(), 1);
    reading->selection(0, &start, &end);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 10);
    reading->setSelection(0, gamma, gamma + 5);
    EXPECT_EQ(view.selectedText(), u"gamma"_s);
    // Selected far down the text, it is scrolled into view.
    EXPECT_FALSE(view.positionRect(gamma).isEmpty());
    EXPECT_TRUE(view.viewport()->rect().contains(view.positionRect(gamma).center()));
    const QRect character = reading->characterRect(gamma);
    EXPECT_FALSE(character.isEmpty());
    EXPECT_EQ(reading->offsetAtPoint(QPoint(character.left() + 1, character.center().y())), gamma);
}

} // namespace
} // namespace kelmar
