#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace kelmar {

// A plain text cut into the paragraphs a text view lays out one at a time: one per line (a
// line ends at "\n", "\r", "\r\n" or U+2029), and a line longer than longestParagraph
// characters cut into several, each cut after a blank near its end where there is one,
// and never inside a character (a pair of UTF-16 units, a letter and its marks, an emoji
// sequence). A text that ends with a line break ends with an empty paragraph, as a text
// view shows it.
//
// One pass over the text (tens of milliseconds for 10 MB, so a long text is cut off the
// GUI thread); the text is shared, not copied.
class ClipboardTextParagraphs final {
public:
    // A view lays out a paragraph whole: no paragraph is longer than this.
    static constexpr qsizetype longestParagraph = 2048;

    ClipboardTextParagraphs() : starts_{0} {}
    explicit ClipboardTextParagraphs(QString text);

    const QString& text() const { return text_; }
    // At least one (an empty text is one empty paragraph).
    qsizetype count() const { return qsizetype(starts_.size()); }
    qsizetype start(qsizetype paragraph) const { return qsizetype(starts_[std::size_t(paragraph)]); }
    // Where its characters end: before its line break, when it has one.
    qsizetype end(qsizetype paragraph) const;
    // Where the next paragraph begins (after this one's line break); the text's end for
    // the last.
    qsizetype next(qsizetype paragraph) const
    {
        return paragraph + 1 < count() ? start(paragraph + 1) : text_.size();
    }
    qsizetype length(qsizetype paragraph) const { return end(paragraph) - start(paragraph); }
    QStringView textOf(qsizetype paragraph) const
    {
        return QStringView(text_).mid(start(paragraph), length(paragraph));
    }
    // Whether it goes on with the line of the paragraph before (a long line cut there).
    bool continuesLine(qsizetype paragraph) const;
    // The paragraph a position of the text is in; a position inside a line break belongs
    // to the paragraph the break ends.
    qsizetype paragraphAt(qsizetype position) const;
    // The first and the last paragraph of the line a paragraph is part of.
    qsizetype lineStart(qsizetype paragraph) const;
    qsizetype lineEnd(qsizetype paragraph) const;

    // Whether a text view begins a new paragraph at this character.
    static bool isBreak(QChar character)
    {
        const char16_t unit = character.unicode();
        return unit == u'\n' || unit == u'\r' || unit == QChar::ParagraphSeparator;
    }

private:
    QString text_;
    // Where each paragraph begins, in order. A text's length fits (a history keeps texts
    // of at most 16 Mi characters).
    std::vector<std::uint32_t> starts_;
};

} // namespace kelmar
