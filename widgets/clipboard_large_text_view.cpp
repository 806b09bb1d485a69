/*
 * Shows a very long plain text in a scroll area that lays out only the paragraphs near the view.
 * The heights of all paragraphs sit in a Fenwick tree (heights_). They are first estimated from
 * the font's average character width, then replaced by exact heights as paragraphs are laid out,
 * either because they show or, for texts up to exactLayoutCharacters, on an idle timer. showAt
 * places the view from an Anchor (a paragraph and the viewport y of its top, or the end), lays out
 * what shows until the heights settle, then sets the scroll bar. The selection is anchor_ and
 * position_ in whole-text positions; keys and mouse change it through setSelection.
 */
#include "widgets/clipboard_large_text_view.h"

#include "appearance/clipboard_emoji.h"
#include "translations/clipboard_l10n.h"
#include "widgets/clipboard_large_text_view_accessible.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

namespace kelmar {

namespace {

// A screen reader is told at most this much of a new text at once; it reads the rest
// when it asks for it.
constexpr qsizetype toldTextLength = 1024 * 1024;

// The direction of the first strong character of a text, if it has one.
std::optional<Qt::LayoutDirection> strongDirection(QStringView text)
{
    // A surrogate pair is joined so that a character outside the basic plane is looked up by its
    // whole code point. A lone surrogate is looked up as it stands.
    for (qsizetype at = 0; at < text.size(); ++at) {
        char32_t code = text.at(at).unicode();
        if (QChar::isHighSurrogate(code) && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text.at(at), text.at(at + 1));
            ++at;
        }
        // Only L, R and AL count as strong; digits, neutrals and marks are passed over.
        switch (QChar::direction(code)) {
        case QChar::DirL:
            return Qt::LeftToRight;
        case QChar::DirR:
        case QChar::DirAL:
            return Qt::RightToLeft;
        default:
            break;
        }
    }
    return std::nullopt;
}

// How far a laid-out line takes the next one down: as a text document spaces its lines,
// the line's whole height in pixels, then the spacing.
qreal lineAdvance(const QTextLine& line, qreal spacing)
{
    // Example: ascent 11.2, descent 2.9 and leading 0 give ceil(14.1) = 15, and a spacing of 1.6
    // rounds to 2, so the next line starts 17 pixels down. A negative leading counts as 0.
    return std::ceil(line.ascent() + line.descent() + std::max<qreal>(line.leading(), 0)) + std::round(spacing);
}

// The line of a layout at a height (nearest when above or below its lines).
QTextLine lineAtHeight(const QTextLayout& layout, qreal y, qreal spacing)
{
    const int count = layout.lineCount();
    for (int index = 0; index < count; ++index) {
        const QTextLine line = layout.lineAt(index);
        // A line owns its height plus the spacing below it, so a point in the gap belongs to the
        // line above. A height above the first line gives the first; a layout with no lines gives
        // an invalid line.
        if (y < line.y() + line.height() + spacing)
            return line;
    }
    return count > 0 ? layout.lineAt(count - 1) : QTextLine();
}

} // namespace

ClipboardLargeTextView::ClipboardLargeTextView(QWidget* parent)
    : QAbstractScrollArea(parent), idleLayout_(new QTimer(this)), dragScroll_(new QTimer(this))
{
    // Installed before anything can ask an accessibility question of the view.
    installClipboardLargeTextViewAccessibleFactory();
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::IBeamCursor);
    font_ = font();
    // A single shot at 0 ms runs on the next turn of the event loop; layOutIdle starts it again
    // itself while paragraphs remain.
    idleLayout_->setSingleShot(true);
    idleLayout_->setInterval(0);
    connect(idleLayout_, &QTimer::timeout, this, &ClipboardLargeTextView::layOutIdle);
    // While a drag holds the mouse above or below the view, one line is scrolled every 50 ms.
    dragScroll_->setInterval(50);
    connect(dragScroll_, &QTimer::timeout, this, &ClipboardLargeTextView::scrollWhileDragging);
    // Sizes heights_ and exact_ to paragraphs_ before the first showAt or paint reads them.
    estimateHeights();
}

ClipboardLargeTextView::~ClipboardLargeTextView() = default;

// ---- The text and how it looks

void ClipboardLargeTextView::setParagraphs(ClipboardTextParagraphs paragraphs)
{
    replaceText(std::move(paragraphs), false, nullptr);
}

void ClipboardLargeTextView::setParagraphs(ClipboardTextParagraphs paragraphs, const QFont& font)
{
    replaceText(std::move(paragraphs), false, &font);
}

void ClipboardLargeTextView::showRestOfText(ClipboardTextParagraphs whole)
{
    // rest is true only here: replaceText may then keep the selection, formats, place and exact
    // heights, but only when the new text starts with the old.
    replaceText(std::move(whole), true, nullptr);
}

void ClipboardLargeTextView::replaceText(ClipboardTextParagraphs paragraphs, bool rest, const QFont* font)
{
    const ClipboardTextParagraphs& before = paragraphs_;
    // Only the caller knows that a text is the rest of the one shown: another text may
    // well begin with it (a list after the list alone), and keeps nothing of it.
    const bool extends = rest && paragraphs.text().startsWith(before.text());
    // Paragraphs the old and the new text share keep their heights (all but the old
    // text's last, which the rest may go on).
    qsizetype kept = 0;
    if (extends) {
        // The old text's last paragraph is left out because the rest may continue it. Example: 5
        // old paragraphs and 9 new allow at most 4 kept, and only while each one's start and next
        // agree.
        const qsizetype shared = std::min(before.count() - 1, paragraphs.count());
        while (kept < shared && before.start(kept) == paragraphs.start(kept) && before.next(kept) == paragraphs.next(kept))
            ++kept;
    }
    // Read before paragraphs_ is replaced, while heights_ still describes the old text. A -1 marks
    // a height that was only estimated, so the new estimate stands for it.
    std::vector<qint64> keptHeights;
    keptHeights.reserve(std::size_t(kept));
    for (qsizetype paragraph = 0; paragraph < kept; ++paragraph)
        keptHeights.push_back(exact_[std::size_t(paragraph)] ? heightOf(paragraph) : -1);
    // The old text is kept for the accessibility update, which reports what was replaced.
    const QString told = before.text();

    paragraphs_ = std::move(paragraphs);
    if (font)
        font_ = *font;
    // An unrelated text resets everything positional: the formats, the selection, the remembered
    // caret x, and the place, which goes to the first paragraph with its top one margin down.
    if (!extends) {
        formats_.clear();
        anchor_ = position_ = 0;
        caretX_.reset();
        top_ = Anchor{0, margin_, false};
    }
    // The rest of a text keeps what showed in place, not the end of the part shown.
    top_.paragraph = std::min(top_.paragraph, paragraphs_.count() - 1);
    top_.atEnd = false;
    // estimateHeights sets every paragraph back to estimated and laidOut_ to 0, so each restored
    // exact height is counted again below.
    estimateHeights();
    for (qsizetype paragraph = 0; paragraph < kept; ++paragraph)
        if (keptHeights[std::size_t(paragraph)] >= 0) {
            setHeight(paragraph, keptHeights[std::size_t(paragraph)]);
            exact_[std::size_t(paragraph)] = true;
            ++laidOut_;
        }
    showAt(top_);
    startIdleLayout();

    if (QAccessible::isActive()) {
        // Both the old and the new text are cut to toldTextLength characters.
        QAccessibleTextUpdateEvent update(this, 0, told.left(toldTextLength), toPlainText().left(toldTextLength));
        QAccessible::updateAccessibility(&update);
    }
    // An extended text keeps its selection, so there is nothing to signal.
    if (!extends)
        Q_EMIT selectionChanged();
}

void ClipboardLargeTextView::setTextFont(const QFont& font)
{
    // The resolve mask is compared as well, so a font with equal values but other explicitly set
    // attributes still counts as new.
    if (font == font_ && font.resolveMask() == font_.resolveMask())
        return;
    // The paragraph at the top, and its offset, stay where they were while every height is
    // estimated again.
    const Anchor anchor = topAnchor();
    font_ = font;
    estimateHeights();
    showAt(anchor);
    startIdleLayout();
}

void ClipboardLargeTextView::setLineSpacing(qreal pixels)
{
    if (pixels == lineSpacing_)
        return;
    const Anchor anchor = topAnchor();
    lineSpacing_ = pixels;
    estimateHeights();
    showAt(anchor);
    startIdleLayout();
}

// Offsets in top_ count the margin, so the view goes back to the text's top instead of keeping its
// place.
void ClipboardLargeTextView::setDocumentMargin(int pixels)
{
    if (pixels == margin_)
        return;
    margin_ = pixels;
    top_ = Anchor{0, margin_, false};
    estimateHeights();
    showAt(top_);
    startIdleLayout();
}

// makeLayout finds a paragraph's ranges with a binary search over their ends, so the ranges are
// expected in text order.
void ClipboardLargeTextView::setFormats(QList<QTextLayout::FormatRange> formats)
{
    formats_ = std::move(formats);
    // Colours only: the heights stay; the shown paragraphs are laid out again with them.
    forgetLayouts();
    showAt(topAnchor());
}

// ---- Heights

qint64 ClipboardLargeTextView::topOf(qsizetype paragraph) const
{
    // The sum of the heights of paragraphs 0 to paragraph-1, gathered from the 1-based nodes by
    // taking away each node's lowest set bit. Example: paragraph 6 reads node 6 (paragraphs 4 and
    // 5), then node 4 (paragraphs 0 to 3).
    qint64 sum = 0;
    for (qsizetype node = paragraph; node > 0; node -= node & -node)
        sum += heights_[std::size_t(node)];
    return sum;
}

qint64 ClipboardLargeTextView::heightOf(qsizetype paragraph) const
{
    return topOf(paragraph + 1) - topOf(paragraph);
}

// Descends the tree in powers of two to find how many paragraphs lie wholly above y, which is the
// index of the paragraph at y. Example: heights 20, 20, 20 and y 45: node 2 holds 40 ≤ 45, so
// found is 2 and y becomes 5; node 3 holds 20 > 5, so paragraph 2. A y past the end gives the last
// paragraph.
qsizetype ClipboardLargeTextView::paragraphAtHeight(qint64 y) const
{
    const qsizetype count = paragraphs_.count();
    qsizetype found = 0;
    qsizetype step = 1;
    while (step * 2 <= count)
        step *= 2;
    for (; step > 0; step /= 2)
        if (found + step <= count && heights_[std::size_t(found + step)] <= y) {
            found += step;
            y -= heights_[std::size_t(found)];
        }
    return std::clamp<qsizetype>(found, 0, count - 1);
}

void ClipboardLargeTextView::setHeight(qsizetype paragraph, qint64 height)
{
    // Adds the difference along every node that covers the paragraph, from paragraph+1 upward by
    // adding each node's lowest set bit.
    const qint64 change = height - heightOf(paragraph);
    if (change == 0)
        return;
    for (qsizetype node = paragraph + 1; node < qsizetype(heights_.size()); node += node & -node)
        heights_[std::size_t(node)] += change;
}

int ClipboardLargeTextView::lineHeight() const
{
    // Rounded exactly as lineAdvance rounds, so an estimated line and a laid-out line of the same
    // font come out the same height.
    const QFontMetricsF metrics(font_);
    return int(std::ceil(metrics.ascent() + metrics.descent() + std::max<qreal>(metrics.leading(), 0))
               + std::round(lineSpacing_));
}

qreal ClipboardLargeTextView::lineWidth() const
{
    // Zero when the viewport is narrower than the two margins.
    return std::max<qreal>(0, viewport()->width() - 2 * margin_);
}

void ClipboardLargeTextView::estimateHeights()
{
    forgetLayouts();
    const qsizetype count = paragraphs_.count();
    // heights_ has one slot more than there are paragraphs because the tree is 1-based; slot 0 is
    // never read.
    heights_.assign(std::size_t(count + 1), 0);
    exact_.assign(std::size_t(count), false);
    laidOut_ = 0;
    // Recorded so that showAt can tell when the width has changed and the estimates no longer
    // hold.
    laidOutWidth_ = lineWidth();
    // As many lines as the paragraph's characters take at the font's average width.
    const qreal width = std::max<qreal>(1, laidOutWidth_);
    const qreal perCharacter = QFontMetricsF(font_).averageCharWidth() / width;
    const qint64 line = lineHeight();
    for (qsizetype paragraph = 0; paragraph < count; ++paragraph) {
        const qsizetype length = paragraphs_.length(paragraph);
        // Example: an average width of 7 over a line width of 700 gives 0.01 per character, so 250
        // characters take ceil(2.5) = 3 lines, 51 pixels at a line height of 17. An empty
        // paragraph still takes one line.
        const qint64 lines = std::max<qint64>(1, qint64(std::ceil(qreal(length) * perCharacter)));
        heights_[std::size_t(paragraph + 1)] = lines * line;
    }
    // The Fenwick tree, built in place in one pass.
    for (qsizetype node = 1; node <= count; ++node) {
        // Nodes go up in order, so each node's total is already complete when it is added to its
        // parent, whose index is always larger.
        const qsizetype parent = node + (node & -node);
        if (parent <= count)
            heights_[std::size_t(parent)] += heights_[std::size_t(node)];
    }
}

// ---- Layout

Qt::LayoutDirection ClipboardLargeTextView::directionOf(qsizetype paragraph) const
{
    // As a text view takes it: from the line's first strong character, left to right when
    // it has none. (The line's first paragraph decides for the others of a long line.)
    const qsizetype first = paragraphs_.lineStart(paragraph);
    if (auto direction = strongDirection(paragraphs_.textOf(first)))
        return *direction;
    // When the line's first part has no strong character, the paragraph's own text is tried before
    // falling back.
    if (first != paragraph)
        if (auto direction = strongDirection(paragraphs_.textOf(paragraph)))
            return *direction;
    return Qt::LeftToRight;
}

std::unique_ptr<QTextLayout> ClipboardLargeTextView::makeLayout(qsizetype paragraph) const
{
    const QString text = paragraphs_.textOf(paragraph).toString();
    auto layout = std::make_unique<QTextLayout>(text, font_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const Qt::LayoutDirection direction = directionOf(paragraph);
    option.setTextDirection(direction);
    // AlignAbsolute makes Right mean the right edge even in a right-to-left layout.
    option.setAlignment(Qt::AlignAbsolute | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
    layout->setTextOption(option);
    // The formats that fall on this paragraph, in its own positions.
    const qsizetype start = paragraphs_.start(paragraph);
    const qsizetype end = paragraphs_.end(paragraph);
    auto first = std::lower_bound(formats_.begin(), formats_.end(), start,
                                  [](const QTextLayout::FormatRange& range, qsizetype at) {
                                      // Finds the first range that ends after the paragraph's
                                      // start. Example: a paragraph at 100–150 and a range at 90
                                      // of length 20 end at 110, so it is clipped to 100–110 and
                                      // appended as {0, 10}.
                                      return range.start + range.length <= at;
                                  });
    QList<QTextLayout::FormatRange> own;
    for (auto range = first; range != formats_.end() && range->start < end; ++range) {
        const qsizetype from = std::max<qsizetype>(range->start, start);
        const qsizetype to = std::min<qsizetype>(range->start + range->length, end);
        if (to > from)
            own.append(QTextLayout::FormatRange{int(from - start), int(to - from), range->format});
    }
    // Emoji in the colour emoji font, a joined sequence as one picture, over the colours.
    own.append(ClipboardEmoji::formats(text));
    layout->setFormats(own);
    // A cached layout is drawn on every paint while it shows.
    layout->setCacheEnabled(true);
    const qreal width = lineWidth();
    qreal y = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        // Lines are spaced with the same lineAdvance that setLaidOutHeight and lineAtHeight use,
        // so heights and hit testing agree.
        y += lineAdvance(line, lineSpacing_);
    }
    layout->endLayout();
    return layout;
}

QTextLayout* ClipboardLargeTextView::layoutOf(qsizetype paragraph)
{
    auto found = layouts_.find(paragraph);
    if (found != layouts_.end())
        return found->second.get();
    std::unique_ptr<QTextLayout> layout = makeLayout(paragraph);
    // The first exact layout of a paragraph changes its height in the tree; this is why showAt
    // repeats its placing until nothing new is laid out.
    if (!exact_[std::size_t(paragraph)])
        setLaidOutHeight(paragraph, *layout);
    return layouts_.emplace(paragraph, std::move(layout)).first->second.get();
}

void ClipboardLargeTextView::setLaidOutHeight(qsizetype paragraph, const QTextLayout& layout)
{
    const QTextLine last = layout.lineAt(layout.lineCount() - 1);
    // The paragraph's height is the last line's y plus its advance, rounded to whole pixels.
    setHeight(paragraph, qint64(std::round(last.y() + lineAdvance(last, lineSpacing_))));
    exact_[std::size_t(paragraph)] = true;
    ++laidOut_;
}

const QTextLayout* ClipboardLargeTextView::shownLayout(qsizetype paragraph) const
{
    const auto found = layouts_.find(paragraph);
    // Never lays anything out, so painting the caret and answering positionRect cannot change any
    // height.
    return found == layouts_.end() ? nullptr : found->second.get();
}

void ClipboardLargeTextView::forgetLayouts()
{
    layouts_.clear();
}

qint64 ClipboardLargeTextView::scrollValue() const
{
    return verticalScrollBar()->value();
}

ClipboardLargeTextView::Anchor ClipboardLargeTextView::topAnchor() const
{
    return top_;
}

void ClipboardLargeTextView::showAt(Anchor anchor)
{
    // setValue on the scroll bar calls scrollContentsBy, which would come back here; the flag
    // stops that.
    if (settingScroll_)
        return;
    anchor.paragraph = std::clamp<qsizetype>(anchor.paragraph, 0, paragraphs_.count() - 1);
    // Example: an anchor offset of -30 in a paragraph 60 high that is now 120 high becomes -60, so
    // the same half of it stays above the view.
    if (lineWidth() != laidOutWidth_) {
        // A new width: every height is estimated again, and the anchor keeps the share of
        // its paragraph that was above the view.
        const qint64 before = heightOf(anchor.paragraph);
        estimateHeights();
        layoutOf(anchor.paragraph);
        if (anchor.offset < 0 && before > 0)
            anchor.offset = qint64(std::round(double(anchor.offset) * double(heightOf(anchor.paragraph)) / double(before)));
    }
    QScrollBar* bar = verticalScrollBar();
    qint64 value = 0;
    // Laying out what shows changes heights, which may show more or less: until nothing
    // changes (a few rounds). A scroll bar that comes or goes changes the width: then the
    // heights are estimated anew (once or twice).
    for (int widthChanges = 0; widthChanges < 3; ++widthChanges) {
        const qint64 viewHeight = viewport()->height();
        // Each round places the view, then lays out every paragraph from the top of the view down
        // to its bottom.
        for (int round = 0; round < 64; ++round) {
            const qint64 content = 2 * qint64(margin_) + totalHeight();
            const qint64 largest = std::max<qint64>(0, content - viewHeight);
            value = anchor.atEnd ? largest
                                 : std::clamp<qint64>(margin_ + topOf(anchor.paragraph) - anchor.offset, 0, largest);
            const qint64 laidOutBefore = laidOut_;
            qint64 top = 0;
            qsizetype paragraph = paragraphAtHeight(std::max<qint64>(0, value - margin_));
            for (; paragraph < paragraphs_.count(); ++paragraph) {
                top = margin_ + topOf(paragraph);
                if (top >= value + viewHeight)
                    break;
                layoutOf(paragraph);
            }
            // laidOut_ grows only for paragraphs that were not yet exact, so no growth means the
            // heights on screen are final.
            if (laidOut_ == laidOutBefore)
                break;
        }
        const qint64 content = 2 * qint64(margin_) + totalHeight();
        // A content taller than an int can hold leaves the scroll bar's range at INT_MAX, and the
        // value is clamped to it.
        const int maximum = int(std::min<qint64>(std::max<qint64>(0, content - viewHeight), INT_MAX));
        settingScroll_ = true;
        bar->setRange(0, maximum);
        bar->setPageStep(int(viewHeight));
        // A line of the text, as a text edit steps.
        bar->setSingleStep(QFontMetrics(font_).lineSpacing());
        bar->setValue(int(std::min<qint64>(value, maximum)));
        settingScroll_ = false;
        // A scroll bar that came or went changed the viewport's width, so the estimates are redone
        // and the placing is repeated, at most three times.
        if (lineWidth() == laidOutWidth_)
            break;
        estimateHeights();
    }
    value = bar->value();
    const qsizetype first = paragraphAtHeight(std::max<qint64>(0, value - margin_));
    // top_ is taken from the value the bar really holds. atEnd is set only when that value is a
    // nonzero maximum, so a text shorter than the view is never treated as at its end.
    top_ = Anchor{first, margin_ + topOf(first) - value, value > 0 && value == bar->maximum()};
    // Only the layouts around what shows are kept.
    if (layouts_.size() > 256) {
        // When more than 256 layouts are cached, those more than 16 paragraphs from the shown ones
        // are dropped.
        const qsizetype last = paragraphAtHeight(value - margin_ + viewport()->height());
        for (auto layout = layouts_.begin(); layout != layouts_.end();)
            layout = layout->first + 16 < first || layout->first > last + 16 ? layouts_.erase(layout) : std::next(layout);
    }
    viewport()->update();
}

bool ClipboardLargeTextView::isLayingOut() const
{
    return idleLayout_->isActive();
}

void ClipboardLargeTextView::startIdleLayout()
{
    // The idle scan restarts from the first paragraph. Texts longer than exactLayoutCharacters
    // keep their estimates for paragraphs that have never shown.
    idleNext_ = 0;
    if (paragraphs_.text().size() <= exactLayoutCharacters && laidOut_ < paragraphs_.count())
        idleLayout_->start();
    else
        idleLayout_->stop();
}

void ClipboardLargeTextView::layOutIdle()
{
    QElapsedTimer turn;
    turn.start();
    const Anchor anchor = topAnchor();
    bool changed = false;
    // Works through paragraphs until idleLayoutMilliseconds have passed in this turn, skipping
    // those already exact.
    for (; idleNext_ < paragraphs_.count() && turn.elapsed() < idleLayoutMilliseconds; ++idleNext_) {
        if (exact_[std::size_t(idleNext_)])
            continue;
        // Only its height is kept: the paragraph does not show.
        setLaidOutHeight(idleNext_, *makeLayout(idleNext_));
        changed = true;
    }
    // What shows stays where it is; only the scroll bar learns the heights.
    if (changed)
        showAt(anchor);
    if (idleNext_ < paragraphs_.count())
        idleLayout_->start();
}

// ---- Events

void ClipboardLargeTextView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    showAt(topAnchor());
    startIdleLayout();
}

// dy is how far the contents move: scrolling down 10 pixels gives -10, so the top paragraph's
// offset drops by 10. Moves made by showAt itself are ignored.
void ClipboardLargeTextView::scrollContentsBy(int, int dy)
{
    if (settingScroll_)
        return;
    const qint64 value = scrollValue();
    Anchor anchor;
    if (value > 0 && value == verticalScrollBar()->maximum()) {
        // At the end it stays at the end, whatever heights the last paragraphs have.
        anchor.atEnd = true;
    } else if (std::abs(dy) <= viewport()->height()) {
        // A step (up to a page): what showed moves by the step, whatever heights the
        // paragraphs coming into view turn out to have.
        anchor = Anchor{top_.paragraph, top_.offset + dy, false};
    } else {
        // A jump of more than a page, such as dragging the thumb, goes by the estimated heights.
        const qsizetype paragraph = paragraphAtHeight(std::max<qint64>(0, value - margin_));
        anchor = Anchor{paragraph, margin_ + topOf(paragraph) - value, false};
    }
    showAt(anchor);
}

void ClipboardLargeTextView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRect clip = event->rect();
    const qint64 value = scrollValue();
    // The selection's colours follow the focus: the active group with the keys, the inactive one
    // without.
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    QTextCharFormat selected;
    selected.setBackground(palette().brush(group, QPalette::Highlight));
    selected.setForeground(palette().brush(group, QPalette::HighlightedText));
    painter.setPen(palette().color(QPalette::Text));
    const qsizetype from = selectionStart();
    const qsizetype to = selectionEnd();
    // Only paragraphs that meet the clip rectangle are drawn, starting from the one at its top
    // edge.
    for (qsizetype paragraph = paragraphAtHeight(std::max<qint64>(0, value + clip.top() - margin_));
         paragraph < paragraphs_.count(); ++paragraph) {
        const qint64 top = margin_ + topOf(paragraph) - value;
        if (top > clip.bottom())
            break;
        const QTextLayout* layout = shownLayout(paragraph);
        if (!layout) {
            // Not laid out by showAt() (a paint before it ran): lay out and draw it now,
            // and place everything again after.
            layout = layoutOf(paragraph);
            QTimer::singleShot(0, this, [this] { showAt(topAnchor()); });
        }
        QList<QTextLayout::FormatRange> selections;
        const qsizetype start = paragraphs_.start(paragraph);
        if (from < paragraphs_.next(paragraph) && to > start) {
            // A selection that takes the line break shows a little past the line's end.
            const qsizetype length = paragraphs_.length(paragraph);
            // Example: a paragraph at 10–15 (length 5) and a selection of 12–20 give begin 2 and
            // end 6, highlighting three characters and the line break after them.
            const qsizetype end = to > paragraphs_.end(paragraph) ? length + 1 : to - start;
            const qsizetype begin = std::max(from, start) - start;
            if (end > begin)
                selections.append(QTextLayout::FormatRange{int(begin), int(end - begin), selected});
        }
        layout->draw(&painter, QPointF(margin_, qreal(top)), selections, clip);
    }
    // The caret, while the keys are the view's.
    if (hasFocus()) {
        // positionRect is empty for a paragraph that is not laid out, so no caret is drawn then.
        const QRect caret = positionRect(position_);
        if (!caret.isEmpty() && caret.intersects(clip))
            painter.fillRect(caret, palette().color(group, QPalette::Text));
    }
}

void ClipboardLargeTextView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        viewport()->update();
}

void ClipboardLargeTextView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void ClipboardLargeTextView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

std::optional<std::pair<ClipboardLargeTextView::CaretMove, bool>> ClipboardLargeTextView::keyMove(const QKeyEvent* event)
{
    // The keys of a text view, as the desktop binds them; the second half of each pair is
    // the same move selecting.
    static const struct {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        CaretMove caret;
    } keys[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, CaretMove::right},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, CaretMove::left},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, CaretMove::wordRight},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, CaretMove::wordLeft},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, CaretMove::down},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, CaretMove::up},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, CaretMove::pageDown},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, CaretMove::pageUp},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, CaretMove::lineStart},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, CaretMove::lineEnd},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, CaretMove::textStart},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, CaretMove::textEnd},
    };
    // For each entry the plain move is tried before the selecting one.
    for (const auto& key : keys) {
        if (event->matches(key.move))
            return std::pair{key.caret, false};
        if (event->matches(key.select))
            return std::pair{key.caret, true};
    }
    return std::nullopt;
}

bool ClipboardLargeTextView::event(QEvent* event)
{
    // The keys that move the caret are the view's while it has the keyboard, whatever
    // the window makes of them elsewhere.
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting the override keeps the window's own shortcuts on the same keys from taking
        // them while the view has the keyboard.
        auto* key = static_cast<QKeyEvent*>(event);
        if (keyMove(key) || key->matches(QKeySequence::SelectAll)) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void ClipboardLargeTextView::keyPressEvent(QKeyEvent* event)
{
    QScrollBar* bar = verticalScrollBar();
    if (const auto move = keyMove(event)) {
        moveCaret(move->first, move->second);
    } else if (event == QKeySequence::SelectAll) {
        selectAll();
    } else if (event == QKeySequence::Copy) {
        copy();
    } else if (event->key() == Qt::Key_Space && event->modifiers() == Qt::ShiftModifier) {
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    } else if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    } else {
        // Anything else goes on to the window.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

// ---- The caret

std::pair<qsizetype, QTextLine> ClipboardLargeTextView::caretLine(qsizetype position)
{
    const qsizetype paragraph = paragraphs_.paragraphAt(position);
    const QTextLayout* layout = layoutOf(paragraph);
    // A position on the line break, past the paragraph's end, is placed at the end; if the layout
    // finds no line for it, the last line is used.
    const int inParagraph = int(std::min(position, paragraphs_.end(paragraph)) - paragraphs_.start(paragraph));
    QTextLine line = layout->lineForTextPosition(inParagraph);
    if (!line.isValid())
        line = layout->lineAt(layout->lineCount() - 1);
    return {paragraph, line};
}

qint64 ClipboardLargeTextView::caretTop(qsizetype position)
{
    const auto [paragraph, line] = caretLine(position);
    // In content coordinates without the top margin; the page moves only compare these with each
    // other.
    return topOf(paragraph) + qint64(line.y());
}

qsizetype ClipboardLargeTextView::nextPlace(qsizetype position, QTextLayout::CursorMode mode)
{
    const qsizetype paragraph = paragraphs_.paragraphAt(position);
    const qsizetype start = paragraphs_.start(paragraph);
    if (position < paragraphs_.end(paragraph))
        return start + layoutOf(paragraph)->nextCursorPosition(int(position - start), mode);
    // Over the line break, to the next line's start.
    return paragraph + 1 < paragraphs_.count() ? paragraphs_.start(paragraph + 1) : position;
}

qsizetype ClipboardLargeTextView::previousPlace(qsizetype position, QTextLayout::CursorMode mode)
{
    qsizetype paragraph = paragraphs_.paragraphAt(position);
    if (position == paragraphs_.start(paragraph)) {
        // At the start of the text there is nowhere to go.
        if (paragraph == 0)
            return position;
        --paragraph;
        // Back over the line break, to the end of the line before; within a long line cut
        // in two, a step back inside the part before.
        if (paragraphs_.end(paragraph) < position)
            return paragraphs_.end(paragraph);
    }
    const qsizetype start = paragraphs_.start(paragraph);
    const int inParagraph = int(std::min(position, paragraphs_.end(paragraph)) - start);
    return start + layoutOf(paragraph)->previousCursorPosition(inParagraph, mode);
}

qsizetype ClipboardLargeTextView::lineAway(qsizetype position, int lines)
{
    auto [paragraph, line] = caretLine(position);
    // The x is taken from the first vertical move only; further up and down moves reuse it so the
    // caret comes back to its column after a short line.
    if (!caretX_)
        caretX_ = line.cursorToX(int(std::min(position, paragraphs_.end(paragraph)) - paragraphs_.start(paragraph)));
    int number = line.lineNumber();
    const int step = lines < 0 ? -1 : 1;
    // Walks line by line across paragraph boundaries and stops at the text's first or last line.
    // xToCursor then picks the place nearest the remembered x.
    for (int moved = 0; moved != lines; moved += step) {
        if (step > 0) {
            if (number + 1 < layoutOf(paragraph)->lineCount()) {
                ++number;
            } else if (paragraph + 1 < paragraphs_.count()) {
                ++paragraph;
                number = 0;
            } else {
                break;
            }
        } else if (number > 0) {
            --number;
        } else if (paragraph > 0) {
            --paragraph;
            number = layoutOf(paragraph)->lineCount() - 1;
        } else {
            break;
        }
    }
    const QTextLine target = layoutOf(paragraph)->lineAt(number);
    return paragraphs_.start(paragraph) + target.xToCursor(*caretX_);
}

void ClipboardLargeTextView::moveCaret(CaretMove move, bool select)
{
    qsizetype target = position_;
    // A move up or down keeps the caret's place across the view; any other forgets it.
    bool keepsX = false;
    // Left and right as the caret's line reads: in a right-to-left line, left goes on.
    const auto forward = [this](bool towardRight) {
        // In a right-to-left paragraph the Right key goes back in the text and Left goes on.
        const bool rightToLeft = directionOf(paragraphs_.paragraphAt(position_)) == Qt::RightToLeft;
        return towardRight != rightToLeft;
    };
    switch (move) {
    case CaretMove::left:
    case CaretMove::right:
        target = forward(move == CaretMove::right) ? nextPlace(position_, QTextLayout::SkipCharacters)
                                                   : previousPlace(position_, QTextLayout::SkipCharacters);
        break;
    case CaretMove::wordLeft:
    case CaretMove::wordRight:
        target = forward(move == CaretMove::wordRight) ? nextPlace(position_, QTextLayout::SkipWords)
                                                       : previousPlace(position_, QTextLayout::SkipWords);
        break;
    case CaretMove::up:
    case CaretMove::down:
        keepsX = true;
        target = lineAway(position_, move == CaretMove::down ? 1 : -1);
        break;
    case CaretMove::pageUp:
    case CaretMove::pageDown: {
        // As a text edit pages: the caret goes down (up) as many lines as the view is high,
        // and the text scrolls a page, so the caret stays where it was in the view.
        keepsX = true;
        const int step = move == CaretMove::pageDown ? 1 : -1;
        const qint64 from = caretTop(position_);
        const qint64 height = viewport()->height();
        bool atTheEnd = false;
        // Moves line by line until the caret's top is a viewport height from where it started.
        // Example: 17-pixel lines in a 400-pixel view stop after 23 lines, since 24 would make
        // 408. The bar scrolls only when the text did not run out first.
        for (;;) {
            const qsizetype next = lineAway(target, step);
            if (next == target || caretTop(next) == caretTop(target)) {
                atTheEnd = true;
                break;
            }
            if (std::abs(caretTop(next) - from) >= height)
                break;
            target = next;
        }
        if (!atTheEnd)
            verticalScrollBar()->triggerAction(step > 0 ? QAbstractSlider::SliderPageStepAdd
                                                         : QAbstractSlider::SliderPageStepSub);
        break;
    }
    case CaretMove::lineStart:
    case CaretMove::lineEnd: {
        const auto [paragraph, line] = caretLine(position_);
        const qsizetype start = paragraphs_.start(paragraph);
        if (move == CaretMove::lineStart) {
            target = start + line.textStart();
        } else {
            target = start + line.textStart() + line.textLength();
            // A line that wraps after a blank ends before it: after it is the next line.
            if (line.lineNumber() + 1 < layoutOf(paragraph)->lineCount() && target > start
                && paragraphs_.text().at(target - 1).isSpace())
                --target;
        }
        break;
    }
    case CaretMove::textStart:
        target = 0;
        break;
    case CaretMove::textEnd:
        target = toPlainText().size();
        break;
    }
    // Saved first, because setSelection forgets the remembered x.
    const std::optional<qreal> x = keepsX ? caretX_ : std::nullopt;
    // A selecting move keeps the anchor where it was; a plain one collapses the selection onto the
    // target.
    setSelection(select ? anchor_ : target, target);
    caretX_ = x;
    if (move == CaretMove::textEnd)
        showAt(Anchor{0, 0, true}); // the last line and the margin below it
    else if (move == CaretMove::textStart)
        showAt(Anchor{0, margin_, false});
    else
        ensureVisible(position_);
}

void ClipboardLargeTextView::tellCaret()
{
    if (!QAccessible::isActive())
        return;
    QAccessibleTextCursorEvent caret(this, int(position_));
    QAccessible::updateAccessibility(&caret);
}

void ClipboardLargeTextView::wheelEvent(QWheelEvent* event)
{
    // Ctrl with the wheel makes the text larger or smaller, a point a notch.
    if (event->modifiers() & Qt::ControlModifier) {
        // angleDelta is 120 per wheel notch, so each notch is one point: a 10-point font becomes
        // 11 on one notch up. A size of zero or less is refused, but the event is still taken so
        // the text does not scroll.
        const qreal size = font_.pointSizeF() + event->angleDelta().y() / 120.0;
        if (size > 0) {
            QFont zoomed = font_;
            zoomed.setPointSizeF(size);
            setTextFont(zoomed);
        }
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void ClipboardLargeTextView::contextMenuEvent(QContextMenuEvent* event)
{
    auto* menu = new QMenu(this);
    // The menu deletes itself once closed; Copy is offered only with a selection and Select All
    // only with text.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copyAction = menu->addAction(ClipboardL10n::string("Copy"), this, &ClipboardLargeTextView::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setShortcutVisibleInContextMenu(true);
    copyAction->setEnabled(hasSelection());
    menu->addSeparator();
    QAction* all = menu->addAction(ClipboardL10n::string("Select All"), this, &ClipboardLargeTextView::selectAll);
    all->setShortcut(QKeySequence::SelectAll);
    all->setShortcutVisibleInContextMenu(true);
    all->setEnabled(!toPlainText().isEmpty());
    menu->popup(event->globalPos());
    event->accept();
}

// ---- Positions and the selection

QPointF ClipboardLargeTextView::contentPoint(const QPoint& viewportPoint) const
{
    // x is measured from the text's left edge; y from the top of the content, margin included.
    return QPointF(viewportPoint.x() - margin_, qreal(viewportPoint.y()) + qreal(scrollValue()));
}

qsizetype ClipboardLargeTextView::positionAtContent(const QPointF& point)
{
    // A point in the top margin falls on the first paragraph.
    const qsizetype paragraph = point.y() < margin_ ? 0 : paragraphAtHeight(qint64(point.y()) - margin_);
    const QTextLayout* layout = layoutOf(paragraph);
    const QTextLine line = lineAtHeight(*layout, point.y() - qreal(margin_ + topOf(paragraph)), lineSpacing_);
    if (!line.isValid())
        return paragraphs_.start(paragraph);
    // CursorBetweenCharacters puts the caret after a character when the right half of it is hit.
    return paragraphs_.start(paragraph) + line.xToCursor(point.x(), QTextLine::CursorBetweenCharacters);
}

qsizetype ClipboardLargeTextView::positionAt(const QPoint& viewportPoint) const
{
    // Laying out the paragraph under the point is no change anyone sees.
    return const_cast<ClipboardLargeTextView*>(this)->positionAtContent(contentPoint(viewportPoint));
}

QRect ClipboardLargeTextView::positionRect(qsizetype position) const
{
    position = std::clamp<qsizetype>(position, 0, toPlainText().size());
    const qsizetype paragraph = paragraphs_.paragraphAt(position);
    const QTextLayout* layout = shownLayout(paragraph);
    if (!layout)
        return {};
    const int inParagraph = int(std::min(position, paragraphs_.end(paragraph)) - paragraphs_.start(paragraph));
    const QTextLine line = layout->lineForTextPosition(inParagraph);
    if (!line.isValid())
        return {};
    const qreal x = line.cursorToX(inParagraph);
    const qint64 top = margin_ + topOf(paragraph) + qint64(line.y()) - scrollValue();
    // One pixel wide and as tall as the line, in viewport coordinates.
    return QRect(int(std::floor(margin_ + x)), int(top), 1, int(std::ceil(line.height())));
}

QRect ClipboardLargeTextView::paragraphRect(qsizetype paragraph) const
{
    const qint64 top = margin_ + topOf(paragraph) - scrollValue();
    // In viewport coordinates, as wide as the text's line width and as high as the paragraph's
    // current height, estimated or exact.
    return QRect(margin_, int(top), int(lineWidth()), int(heightOf(paragraph)));
}

void ClipboardLargeTextView::ensureVisible(qsizetype position)
{
    position = std::clamp<qsizetype>(position, 0, toPlainText().size());
    const qsizetype paragraph = paragraphs_.paragraphAt(position);
    const QTextLayout* layout = layoutOf(paragraph);
    const QTextLine line
        = layout->lineForTextPosition(int(std::min(position, paragraphs_.end(paragraph)) - paragraphs_.start(paragraph)));
    const qint64 lineTop = line.isValid() ? qint64(line.y()) : 0;
    const qint64 lineBottom = lineTop + (line.isValid() ? qint64(std::ceil(line.height())) : 0);
    const qint64 paragraphTop = margin_ + topOf(paragraph) - scrollValue();
    const qint64 height = viewport()->height();
    // Scrolls only as far as needed: a line above the view is brought to its top, a line below to
    // its bottom. Example: in a 400-pixel view, a line whose bottom is 40 into its paragraph gives
    // an offset of 360.
    if (paragraphTop + lineTop < 0)
        showAt(Anchor{paragraph, -lineTop, false});
    else if (paragraphTop + lineBottom > height)
        showAt(Anchor{paragraph, height - lineBottom, false});
}

void ClipboardLargeTextView::setSelection(qsizetype anchor, qsizetype position)
{
    const qsizetype size = toPlainText().size();
    anchor = std::clamp<qsizetype>(anchor, 0, size);
    position = std::clamp<qsizetype>(position, 0, size);
    // An unchanged selection returns before anything is repainted, told or signalled.
    if (anchor == anchor_ && position == position_)
        return;
    const bool caretMoves = position != position_;
    anchor_ = anchor;
    position_ = position;
    caretX_.reset();
    viewport()->update();
    tellSelection();
    if (caretMoves)
        tellCaret();
    Q_EMIT selectionChanged();
}

void ClipboardLargeTextView::selectAll()
{
    setSelection(0, toPlainText().size());
}

QString ClipboardLargeTextView::selectedText() const
{
    return toPlainText().mid(selectionStart(), selectionEnd() - selectionStart());
}

QMimeData* ClipboardLargeTextView::selectionMimeData() const
{
    // QClipboard and QDrag take ownership of the data they are given.
    auto* data = new QMimeData;
    data->setText(selectedText());
    return data;
}

void ClipboardLargeTextView::copy()
{
    if (hasSelection())
        QGuiApplication::clipboard()->setMimeData(selectionMimeData());
}

void ClipboardLargeTextView::copyToSelectionClipboard() const
{
    // As text views do on X11: what the mouse selects is the primary selection.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setMimeData(selectionMimeData(), QClipboard::Selection);
}

void ClipboardLargeTextView::tellSelection()
{
    if (!QAccessible::isActive())
        return;
    QAccessibleTextSelectionEvent selection(this, int(selectionStart()), int(selectionEnd()));
    selection.setCursorPosition(int(position_));
    QAccessible::updateAccessibility(&selection);
}

std::pair<qsizetype, qsizetype> ClipboardLargeTextView::wordAt(qsizetype position) const
{
    const qsizetype paragraph = paragraphs_.paragraphAt(position);
    const QStringView text = paragraphs_.textOf(paragraph);
    const qsizetype start = paragraphs_.start(paragraph);
    const qsizetype at = std::clamp<qsizetype>(position - start, 0, text.size());
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text.data(), text.size());
    words.setPosition(at);
    // At a boundary inside the text the word starts there; otherwise at the boundary before.
    // Example: in "foo bar", position 5 gives 4 to 7. A failed search falls back to the
    // paragraph's start or its end.
    qsizetype from = words.isAtBoundary() && at < text.size() ? at : words.toPreviousBoundary();
    words.setPosition(at);
    qsizetype to = words.toNextBoundary();
    if (from < 0)
        from = 0;
    if (to < 0)
        to = text.size();
    return {start + from, start + to};
}

std::pair<qsizetype, qsizetype> ClipboardLargeTextView::lineAt(qsizetype position) const
{
    const qsizetype paragraph = paragraphs_.paragraphAt(position);
    // A long line cut into several paragraphs is selected whole, from its first part's start to
    // its last part's end.
    return {paragraphs_.start(paragraphs_.lineStart(paragraph)), paragraphs_.end(paragraphs_.lineEnd(paragraph))};
}

void ClipboardLargeTextView::selectWordAt(qsizetype position)
{
    std::tie(mouseAnchorStart_, mouseAnchorEnd_) = wordAt(position);
    setSelection(mouseAnchorStart_, mouseAnchorEnd_);
}

void ClipboardLargeTextView::selectLineAt(qsizetype position)
{
    std::tie(mouseAnchorStart_, mouseAnchorEnd_) = lineAt(position);
    setSelection(mouseAnchorStart_, mouseAnchorEnd_);
}

void ClipboardLargeTextView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    const qsizetype position = positionAt(point);
    pressPoint_ = point;
    // A third press counts as a triple click only within the double-click interval after the
    // double click and closer to it than the drag distance.
    const bool tripleClick = doubleClickTime_ >= 0
                             && qint64(event->timestamp()) - doubleClickTime_
                                    < QGuiApplication::styleHints()->mouseDoubleClickInterval()
                             && (point - doubleClickPoint_).manhattanLength() < QApplication::startDragDistance();
    // Reset so that a fourth press begins anew.
    doubleClickTime_ = -1;
    if (tripleClick) {
        selectLineAt(position);
        mouseMode_ = MouseMode::lines;
    } else if (hasSelection() && position >= selectionStart() && position < selectionEnd()
               && !(event->modifiers() & Qt::ShiftModifier)) {
        // A press inside the selection decides nothing yet: a move starts a drag, a release
        // collapses the selection.
        mouseMode_ = MouseMode::dragOut;
    } else if (event->modifiers() & Qt::ShiftModifier) {
        setSelection(anchor_, position);
        mouseMode_ = MouseMode::characters;
    } else {
        setSelection(position, position);
        mouseMode_ = MouseMode::characters;
    }
    event->accept();
}

void ClipboardLargeTextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    selectWordAt(positionAt(point));
    mouseMode_ = MouseMode::words;
    // Remembered for telling a following press apart as a triple click.
    doubleClickTime_ = qint64(event->timestamp());
    doubleClickPoint_ = point;
    event->accept();
}

void ClipboardLargeTextView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || mouseMode_ == MouseMode::none) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    if (mouseMode_ == MouseMode::dragOut) {
        if ((point - pressPoint_).manhattanLength() < QApplication::startDragDistance())
            return;
        // The mode is cleared first, so moves arriving after exec returns do not select.
        mouseMode_ = MouseMode::none;
        auto* drag = new QDrag(this);
        drag->setMimeData(selectionMimeData());
        drag->exec(Qt::CopyAction);
        return;
    }
    lastDragPoint_ = point;
    dragSelectTo(point);
    // Past the top or the bottom, the text scrolls on while the button is held.
    if (point.y() < 0 || point.y() > viewport()->height())
        dragScroll_->start();
    else
        dragScroll_->stop();
    event->accept();
}

void ClipboardLargeTextView::dragSelectTo(const QPoint& viewportPoint)
{
    // The y is held inside the viewport, so a point above or below selects at the edge line.
    const QPoint inside(viewportPoint.x(), std::clamp(viewportPoint.y(), 0, std::max(0, viewport()->height() - 1)));
    const qsizetype position = positionAt(inside);
    switch (mouseMode_) {
    case MouseMode::characters:
        setSelection(anchor_, position);
        break;
    case MouseMode::words:
    case MouseMode::lines: {
        // Whole words (lines) from the one first clicked to the one under the mouse.
        const qsizetype start = mouseAnchorStart_;
        const qsizetype end = mouseAnchorEnd_;
        // Dragging before the first word selects from its end back to the word under the mouse;
        // otherwise from its start to whichever end lies further.
        const auto [underStart, underEnd] = mouseMode_ == MouseMode::words ? wordAt(position) : lineAt(position);
        if (underStart < start)
            setSelection(end, underStart);
        else
            setSelection(start, std::max(end, underEnd));
        break;
    }
    default:
        break;
    }
}

void ClipboardLargeTextView::scrollWhileDragging()
{
    // The button may have been released where the view did not see it; the timer then stops
    // itself.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton) || mouseMode_ == MouseMode::none) {
        dragScroll_->stop();
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    bar->triggerAction(lastDragPoint_.y() < 0 ? QAbstractSlider::SliderSingleStepSub
                                              : QAbstractSlider::SliderSingleStepAdd);
    dragSelectTo(lastDragPoint_);
}

void ClipboardLargeTextView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    dragScroll_->stop();
    if (mouseMode_ == MouseMode::dragOut) {
        // A click inside the selection, not a drag: it ends the selection there.
        const qsizetype position = positionAt(event->position().toPoint());
        setSelection(position, position);
    }
    mouseMode_ = MouseMode::none;
    // Each left release also puts the selection on the primary selection, where the platform has
    // one.
    copyToSelectionClipboard();
    event->accept();
}

} // namespace kelmar

#include "moc_clipboard_large_text_view.cpp"
