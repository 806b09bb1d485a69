#include "appearance/clipboard_emoji.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QSyntaxHighlighter>
#include <QTextBoundaryFinder>
#include <QTextDocument>

#include <unicode/uchar.h>

#include <algorithm>

namespace kelmar::ClipboardEmoji {
namespace {

constexpr char32_t zeroWidthJoiner = 0x200D;
constexpr char32_t textPresentation = 0xFE0E;
constexpr char32_t emojiPresentation = 0xFE0F;
constexpr char32_t keycap = 0x20E3;

bool has(char32_t codePoint, UProperty property)
{
    return u_hasBinaryProperty(static_cast<UChar32>(codePoint), property);
}

bool isRegionalIndicator(char32_t codePoint)
{
    return codePoint >= 0x1F1E6 && codePoint <= 0x1F1FF;
}

// Whether a grapheme cluster shows as an emoji picture.
bool showsAsEmoji(QStringView cluster)
{
    const QList<uint> codePoints = cluster.toUcs4();
    if (codePoints.isEmpty())
        return false;
    const char32_t first = codePoints.front();
    bool pictographic = false;
    bool joined = false;
    for (const uint each : codePoints) {
        const auto codePoint = static_cast<char32_t>(each);
        if (codePoint == textPresentation)
            return false;
        if (codePoint == emojiPresentation || codePoint == keycap || has(codePoint, UCHAR_EMOJI_MODIFIER))
            return true;
        pictographic = pictographic || has(codePoint, UCHAR_EXTENDED_PICTOGRAPHIC);
        joined = joined || codePoint == zeroWidthJoiner;
    }
    return has(first, UCHAR_EMOJI_PRESENTATION) || isRegionalIndicator(first) || (joined && pictographic);
}

// Nothing below U+00A9 (©) is ever an emoji: most texts are passed over at once.
bool mayHoldEmoji(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar each) { return each.unicode() >= 0xA9; });
}

// The colour font alone: its sequences hold presentation selectors (U+FE0F) the font has
// no glyph for, and a fallback font for those would split the sequence before it is
// shaped (a rainbow flag drawn as a white flag and a rainbow). Shaped in the one font, the
// selectors are left out of sight as they should be.
QTextCharFormat emojiFormat(const QString& family)
{
    QTextCharFormat format;
    format.setFontFamilies(QStringList{family});
    format.setFontStyleStrategy(QFont::NoFontMerging);
    return format;
}

// Marks each block's emoji as the block changes.
class EmojiHighlighter final : public QSyntaxHighlighter {
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString& text) override
    {
        const QString family = colorFamily();
        if (family.isEmpty())
            return;
        const QTextCharFormat emoji = emojiFormat(family);
        for (const auto& [start, length] : emojiRanges(text))
            setFormat(static_cast<int>(start), static_cast<int>(length), emoji);
    }
};

} // namespace

QString colorFamily()
{
    static const QString family = [] {
        // fontconfig's "emoji" alias; a desktop without a colour emoji font falls back to
        // a text font, which gains nothing.
        const QString found = QFontInfo(QFont(QStringLiteral("emoji"))).family();
        return QFontDatabase::families().contains(found) && found.contains(QLatin1String("Emoji"), Qt::CaseInsensitive)
                   ? found
                   : QString();
    }();
    return family;
}

QList<std::pair<qsizetype, qsizetype>> emojiRanges(QStringView text)
{
    QList<std::pair<qsizetype, qsizetype>> ranges;
    if (!mayHoldEmoji(text))
        return ranges;
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype start = 0;
    for (qsizetype end = clusters.toNextBoundary(); end > 0; end = clusters.toNextBoundary()) {
        if (showsAsEmoji(text.mid(start, end - start))) {
            if (!ranges.isEmpty() && ranges.back().first + ranges.back().second == start)
                ranges.back().second += end - start; // side by side: one run
            else
                ranges.append({start, end - start});
        }
        start = end;
    }
    return ranges;
}

QList<QTextLayout::FormatRange> formats(QStringView text)
{
    QList<QTextLayout::FormatRange> shown;
    const QString family = colorFamily();
    if (family.isEmpty())
        return shown;
    for (const auto& [start, length] : emojiRanges(text)) {
        QTextLayout::FormatRange range;
        range.start = static_cast<int>(start);
        range.length = static_cast<int>(length);
        range.format = emojiFormat(family);
        shown.append(range);
    }
    return shown;
}

void drawText(QPainter& painter, const QRectF& rect, int flags, const QString& text)
{
    if (colorFamily().isEmpty() || emojiRanges(text).isEmpty()) {
        painter.drawText(rect, flags, text);
        return;
    }
    const QFont font = painter.font();
    const QFontMetricsF metrics(font);
    const QStringList lines = text.split(QLatin1Char('\n'));
    const qreal lineHeight = metrics.lineSpacing();
    qreal top = rect.top();
    if (flags & Qt::AlignBottom)
        top = rect.bottom() - lineHeight * lines.size();
    else if (flags & Qt::AlignVCenter)
        top = rect.top() + (rect.height() - lineHeight * lines.size()) / 2;
    // Each line laid out from its left end, then placed by the alignment.
    QTextOption option;
    option.setTextDirection(painter.layoutDirection());
    option.setWrapMode(QTextOption::NoWrap);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    const Qt::Alignment horizontal =
        QStyle::visualAlignment(painter.layoutDirection(), Qt::Alignment(flags)) & Qt::AlignHorizontal_Mask;
    for (const QString& line : lines) {
        QTextLayout layout(line, font);
        layout.setTextOption(option);
        layout.setFormats(formats(line));
        layout.beginLayout();
        QTextLine laid = layout.createLine();
        if (laid.isValid())
            laid.setLineWidth(1e6);
        layout.endLayout();
        if (laid.isValid()) {
            const qreal width = laid.naturalTextWidth();
            qreal left = rect.left();
            if (horizontal & Qt::AlignRight)
                left = rect.right() - width;
            else if (horizontal & Qt::AlignHCenter)
                left = rect.left() + (rect.width() - width) / 2;
            // On the baseline the same text without emoji would have.
            layout.draw(&painter, QPointF(left, top + metrics.ascent() - laid.ascent()));
        }
        top += lineHeight;
    }
}

void keepEmojiInColour(QTextDocument& document)
{
    new EmojiHighlighter(&document);
}

} // namespace kelmar::ClipboardEmoji
