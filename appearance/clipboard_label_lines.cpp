#include "appearance/clipboard_label_lines.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <vector>

namespace kelmar::ClipboardLabelLines {
namespace {

bool breaksAfter(QChar character)
{
    return character.isSpace() || QStringView(u":：・、，/-").contains(character);
}

// Where the text may break: after each space or separator, and its end.
std::vector<qsizetype> wordEnds(const QString& text)
{
    std::vector<qsizetype> ends;
    for (qsizetype at = 0; at < text.size(); ++at)
        if (breaksAfter(text[at]) && (at + 1 == text.size() || !text[at + 1].isSpace()))
            ends.push_back(at + 1);
    if (ends.empty() || ends.back() != text.size())
        ends.push_back(text.size());
    return ends;
}

// Where a word too wide for a line may break: where its language allows (between two
// ideographs, at a Thai word's end), else between any two characters.
std::vector<qsizetype> breaksInside(const QString& text, qsizetype start, qsizetype end)
{
    std::vector<qsizetype> breaks;
    const QString word = text.mid(start, end - start);
    for (const auto type : {QTextBoundaryFinder::Line, QTextBoundaryFinder::Grapheme}) {
        QTextBoundaryFinder finder(type, word);
        for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
            breaks.push_back(start + at);
        if (breaks.size() > 1)
            break;
        breaks.clear();
    }
    if (breaks.empty() || breaks.back() != end)
        breaks.push_back(end);
    return breaks;
}

QString slice(const QString& text, qsizetype start, qsizetype end)
{
    return text.mid(start, end - start).trimmed();
}

} // namespace

qreal width(const QString& line, const QFont& font)
{
    return QFontMetricsF(font).horizontalAdvance(line);
}

QStringList wrap(const QString& text, const QFont& font, qreal room, int maxLines)
{
    const QString simplified = text.simplified();
    if (simplified.isEmpty())
        return {};
    room = std::max<qreal>(room, 1);
    // Each line as [start, end) of the text, filled word by word.
    std::vector<std::pair<qsizetype, qsizetype>> lines;
    qsizetype start = 0;
    qsizetype end = 0;
    const auto fits = [&](qsizetype from, qsizetype to) { return width(slice(simplified, from, to), font) <= room; };
    for (const qsizetype wordEnd : wordEnds(simplified)) {
        if (fits(start, wordEnd)) {
            end = wordEnd;
            continue;
        }
        if (end > start) {
            lines.emplace_back(start, end);
            start = end;
            if (fits(start, wordEnd)) {
                end = wordEnd;
                continue;
            }
        }
        // The word alone is too wide: broken inside, each piece as long as fits. A piece
        // wider than a line by itself (one ideograph in a very narrow pill) takes one.
        for (const qsizetype at : breaksInside(simplified, start, wordEnd)) {
            if (fits(start, at)) {
                end = at;
                continue;
            }
            if (end > start) {
                lines.emplace_back(start, end);
                start = end;
            }
            if (fits(start, at)) {
                end = at;
            } else {
                lines.emplace_back(start, at);
                start = end = at;
            }
        }
    }
    if (end > start)
        lines.emplace_back(start, end);

    QStringList shown;
    for (const auto& [from, to] : lines)
        shown << slice(simplified, from, to);
    if (maxLines > 0 && shown.size() > maxLines) {
        const QString rest = simplified.mid(lines[static_cast<std::size_t>(maxLines - 1)].first).trimmed();
        shown = shown.mid(0, maxLines - 1);
        shown << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, room);
    }
    return shown;
}

qreal height(const QStringList& lines, const QFont& font)
{
    qreal total = 0;
    for (const QString& line : lines) {
        QTextLayout layout(line, font);
        layout.beginLayout();
        QTextLine laid = layout.createLine();
        laid.setLineWidth(1e6);
        layout.endLayout();
        // Never shorter than the label's own font: a line of Latin letters keeps its leading.
        total += std::max(laid.height(), QFontMetricsF(font).height());
    }
    return total;
}

} // namespace kelmar::ClipboardLabelLines
