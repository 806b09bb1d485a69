#include "widgets/clipboard_text_paragraphs.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <limits>

namespace kelmar {

namespace {

// Where to cut a long line that has reached `end`: after a blank in its last 128
// characters, else at the last boundary between two characters before `end` (graphemes:
// a letter keeps its marks, an emoji its modifiers and joined parts, a flag both halves).
// Always after `start`.
qsizetype paragraphCut(const QString& text, qsizetype start, qsizetype end)
{
    const qsizetype from = std::max(start, end - 192);
    const qsizetype to = std::min(text.size(), end + 32);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text.constData() + from, to - from);
    const auto boundaryAt = [&](qsizetype at) {
        graphemes.setPosition(at - from);
        return graphemes.isAtBoundary();
    };
    for (qsizetype at = end; at > std::max(start + 1, end - 128); --at)
        if (text.at(at - 1).isSpace() && boundaryAt(at))
            return at;
    for (qsizetype at = end; at > std::max(start + 1, from); --at)
        if (boundaryAt(at))
            return at;
    return end; // a "character" of hundreds of marks: cut it
}

} // namespace

ClipboardTextParagraphs::ClipboardTextParagraphs(QString text) : text_(std::move(text))
{
    // Positions are kept in 32 bits; a text beyond them (billions of characters) is shown
    // as far as they reach.
    constexpr auto largest = qsizetype(std::numeric_limits<std::uint32_t>::max());
    if (text_.size() > largest)
        text_.truncate(largest);
    const qsizetype size = text_.size();
    const char16_t* units = reinterpret_cast<const char16_t*>(text_.constData());
    starts_.reserve(std::size_t(size / 48 + 1));
    starts_.push_back(0);
    qsizetype paragraphStart = 0;
    for (qsizetype at = 0; at < size; ++at) {
        const char16_t unit = units[at];
        // Every break is below U+000E or U+2029; one comparison passes over most characters.
        if ((unit <= u'\r' || unit == QChar::ParagraphSeparator) && isBreak(QChar(unit))) {
            if (unit == u'\r' && at + 1 < size && units[at + 1] == u'\n')
                ++at;
            paragraphStart = at + 1;
            starts_.push_back(std::uint32_t(paragraphStart));
        } else if (at - paragraphStart >= longestParagraph) {
            paragraphStart = paragraphCut(text_, paragraphStart, at);
            starts_.push_back(std::uint32_t(paragraphStart));
        }
    }
    starts_.shrink_to_fit();
}

qsizetype ClipboardTextParagraphs::end(qsizetype paragraph) const
{
    const qsizetype after = next(paragraph);
    if (paragraph + 1 >= count() || after == start(paragraph) || !isBreak(text_.at(after - 1)))
        return after;
    if (text_.at(after - 1) == u'\n' && after - 2 >= start(paragraph) && text_.at(after - 2) == u'\r')
        return after - 2;
    return after - 1;
}

bool ClipboardTextParagraphs::continuesLine(qsizetype paragraph) const
{
    return paragraph > 0 && !isBreak(text_.at(start(paragraph) - 1));
}

qsizetype ClipboardTextParagraphs::paragraphAt(qsizetype position) const
{
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), std::uint32_t(std::max<qsizetype>(position, 0)));
    return std::max<qsizetype>(0, (after - starts_.begin()) - 1);
}

qsizetype ClipboardTextParagraphs::lineStart(qsizetype paragraph) const
{
    while (continuesLine(paragraph))
        --paragraph;
    return paragraph;
}

qsizetype ClipboardTextParagraphs::lineEnd(qsizetype paragraph) const
{
    while (paragraph + 1 < count() && continuesLine(paragraph + 1))
        ++paragraph;
    return paragraph;
}

} // namespace kelmar
