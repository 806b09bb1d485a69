#include "history-views/clipboard_preview_lines.h"

#include "appearance/clipboard_emoji.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace kelmar {

namespace {

struct LaidOut {
    QStringList lines;
    // Whether the shown lines end before the text does.
    bool cut = false;
};

LaidOut layOutTwoLines(const QString& text, const QFont& font, int width)
{
    LaidOut result;
    QTextLayout layout(text, font);
    // Measured as drawn: emoji in the colour font.
    layout.setFormats(ClipboardEmoji::formats(text));
    // A word longer than the line (a link, a path) breaks inside itself.
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        layout.endLayout();
        return result;
    }
    first.setLineWidth(width);
    QTextLine second = layout.createLine();
    if (!second.isValid()) {
        layout.endLayout();
        result.lines << text.trimmed();
        return result;
    }
    const qsizetype start = second.textStart();
    layout.endLayout();
    const QString rest = text.mid(start).trimmed();
    const QString elided = QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
    result.lines << text.left(start).trimmed() << elided;
    result.cut = elided != rest;
    return result;
}

// The most characters two lines of this width can hold: every character is at least as
// wide as the narrowest common one. Characters narrower still (joiners, marks) are
// caught by laying out the whole text when the shortened one did not fill two lines.
qsizetype charactersTwoLinesCanHold(const QFont& font, int width)
{
    const QFontMetricsF metrics(font);
    qreal narrowest = metrics.horizontalAdvance(QLatin1Char(' '));
    for (const QChar each : QStringLiteral(".,:;'!|ijlI"))
        narrowest = std::min(narrowest, metrics.horizontalAdvance(each));
    narrowest = std::max<qreal>(narrowest, 0.5);
    return static_cast<qsizetype>(std::ceil(2 * width / narrowest)) + 2;
}

} // namespace

QString oneLine(const QString& text)
{
    const auto breaks = [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; };
    // Most previews are one line already: they are given back as they are.
    bool folds = !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
    for (qsizetype at = 0; !folds && at < text.size(); ++at)
        folds = breaks(text.at(at)) && (text.at(at) != QLatin1Char(' ') || (at > 0 && text.at(at - 1) == QLatin1Char(' ')));
    if (!folds)
        return text;
    QString line;
    line.reserve(text.size());
    bool blank = false;
    for (const QChar c : text) {
        if (breaks(c)) {
            blank = !line.isEmpty();
            continue;
        }
        if (blank)
            line.append(QLatin1Char(' '));
        blank = false;
        line.append(c);
    }
    return line;
}

QStringList previewLines(const QString& given, const QFont& font, int width)
{
    const QString text = oneLine(given);
    if (text.isEmpty())
        return {};
    width = std::max(width, 1);
    qsizetype limit = charactersTwoLinesCanHold(font, width);
    if (text.size() <= limit)
        return layOutTwoLines(text, font, width).lines;
    // Never end the shortened text inside a surrogate pair.
    if (text.at(limit - 1).isHighSurrogate())
        --limit;
    const LaidOut shortened = layOutTwoLines(text.left(limit), font, width);
    if (shortened.lines.size() == 2 && shortened.cut)
        return shortened.lines;
    return layOutTwoLines(text, font, width).lines;
}

QStringList ClipboardPreviewLineCache::lines(const QString& text, const QFont& font, int width)
{
    Key key{text, font.key(), width};
    if (const QStringList* known = lines_.object(key))
        return *known;
    QStringList laidOut = previewLines(text, font, width);
    lines_.insert(std::move(key), new QStringList(laidOut));
    return laidOut;
}

size_t qHash(const ClipboardPreviewLineCache::Key& key, size_t seed)
{
    return qHashMulti(seed, key.text, key.font, key.width);
}

} // namespace kelmar
