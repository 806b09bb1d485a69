#include "history-views/clipboard_filter_chip_bar.h"

#include "appearance/clipboard_animation.h"
#include "appearance/clipboard_appearance_environment.h"
#include "appearance/clipboard_color_alpha.h"
#include "appearance/clipboard_contrast.h"
#include "translations/clipboard_l10n.h"
#include "appearance/clipboard_soft_shadow.h"
#include "appearance/clipboard_state_colors.h"
#include "widgets/clipboard_painted_list.h"
#include "history-views/clipboard_text_colors.h"

#include <QEvent>
#include <QStyle>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>
#include <functional>
#include <numeric>

namespace kelmar {
namespace {

constexpr int chipVerticalPadding = ClipboardChipBarFit::verticalPadding;
constexpr double highlightOpacity = 0.18;
constexpr int chipHorizontalPadding = ClipboardChipBarFit::horizontalPadding;
constexpr int barMargin = 4;
constexpr int chipSpacing = 3;
constexpr double chipScales[] = {1.0, 0.95, 0.9, ClipboardChipBarFit::smallestScale};
// How far the highlight's shadow reaches outside it (blur 5).
constexpr int highlightReach = 12;

ClipboardMotionCurve chipSpring()
{
    return ClipboardMotionCurve::spring(0.35, 0.82);
}

// The text broken at word boundaries into lines of the width; `overflows` when a word is
// wider than that.
QStringList wrappedLines(const QString& text, const QFont& font, int width, bool& overflows)
{
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (line.naturalTextWidth() > width)
            overflows = true;
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

QFont scaledFont(const QFont& font, double scale)
{
    QFont scaled = font;
    scaled.setPointSizeF(font.pointSizeF() * scale);
    return scaled;
}

int oneLineWidth(const QString& text, const QFont& font)
{
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text))) + 2 * chipHorizontalPadding;
}

// The narrowest chip that shows the label on at most two lines, uncut.
int twoLineWidth(const QString& text, const QFont& font)
{
    int wide = oneLineWidth(text, font);
    int narrow = 2 * chipHorizontalPadding + 1;
    const auto fits = [&](int width) {
        bool overflows = false;
        return wrappedLines(text, font, width - 2 * chipHorizontalPadding, overflows).size() <= 2 && !overflows;
    };
    while (narrow < wide) {
        const int middle = (narrow + wide) / 2;
        if (fits(middle))
            wide = middle;
        else
            narrow = middle + 1;
    }
    return wide;
}

// `total` shared out after the weights, in whole pixels that add up to it.
QList<int> sharedOut(int total, const QList<int>& weights)
{
    QList<int> shares;
    const qint64 sum = std::max<qint64>(1, std::accumulate(weights.begin(), weights.end(), qint64(0)));
    qint64 given = 0, weightSoFar = 0;
    for (const int weight : weights) {
        weightSoFar += weight;
        const qint64 upTo = total * weightSoFar / sum;
        shares.append(static_cast<int>(upTo - given));
        given = upTo;
    }
    return shares;
}

} // namespace

ClipboardChipLabelFit ClipboardChipLabelFit::of(const QString& text, const QFont& font, int width)
{
    width = std::max(1, width);
    bool overflows = false;
    QStringList lines = wrappedLines(text, font, width, overflows);
    if (lines.size() <= 2 && !overflows)
        return {font, lines};
    // Too long for two lines: the second (or a lone too long word) cut short.
    const QFontMetricsF metrics(font);
    while (lines.size() > 2)
        lines[1] += QLatin1Char(' ') + lines.takeAt(2);
    for (QString& line : lines)
        line = metrics.elidedText(line, Qt::ElideRight, width);
    return {font, lines};
}

ClipboardChipBarFit ClipboardChipBarFit::of(const QStringList& texts, const QFont& font, int width, int spacing)
{
    ClipboardChipBarFit fit;
    if (texts.isEmpty())
        return fit;
    const auto count = static_cast<int>(texts.size());
    const int room = std::max(count, width - spacing * (count - 1));
    const auto finish = [&fit](const QFont& shown) {
        qsizetype lines = 1;
        for (const ClipboardChipLabelFit& label : std::as_const(fit.labels))
            lines = std::max(lines, label.lines.size());
        fit.chipHeight = 2 * verticalPadding + static_cast<int>(std::ceil(QFontMetricsF(shown).lineSpacing() * lines));
        return fit;
    };
    // One line each, as wide as its label, the room left shared out evenly.
    for (const double scale : chipScales) {
        const QFont scaled = scaledFont(font, scale);
        QList<int> natural;
        for (const QString& text : texts)
            natural.append(oneLineWidth(text, scaled));
        const int needed = std::accumulate(natural.begin(), natural.end(), 0);
        if (needed > room)
            continue;
        const QList<int> extra = sharedOut(room - needed, QList<int>(count, 1));
        for (int i = 0; i < count; ++i) {
            fit.widths.append(natural[i] + extra[i]);
            fit.labels.append({scaled, {texts[i]}});
        }
        return finish(scaled);
    }
    // Too narrow for one line: each label on two lines where it has several words, as
    // narrow as it can be uncut, at the largest size where all fit; the room left shared
    // out evenly.
    for (const double scale : chipScales) {
        const QFont scaled = scaledFont(font, scale);
        QList<int> narrowest;
        for (const QString& text : texts)
            narrowest.append(twoLineWidth(text, scaled));
        const int needed = std::accumulate(narrowest.begin(), narrowest.end(), 0);
        if (needed > room)
            continue;
        const QList<int> extra = sharedOut(room - needed, QList<int>(count, 1));
        for (int i = 0; i < count; ++i) {
            fit.widths.append(narrowest[i] + extra[i]);
            fit.labels.append(ClipboardChipLabelFit::of(texts[i], scaled, fit.widths[i] - 2 * horizontalPadding));
        }
        return finish(scaled);
    }
    // Narrower still: the smallest size, widths after the labels, cut where they must be.
    const QFont smallest = scaledFont(font, smallestScale);
    QList<int> natural;
    for (const QString& text : texts)
        natural.append(oneLineWidth(text, smallest));
    fit.widths = sharedOut(room, natural);
    for (int i = 0; i < count; ++i)
        fit.labels.append(ClipboardChipLabelFit::of(texts[i], smallest, fit.widths[i] - 2 * horizontalPadding));
    return finish(smallest);
}

ClipboardFilterChip::ClipboardFilterChip(QWidget* parent) : QPushButton(parent)
{
    setFlat(true);
    setCheckable(true);
    // One chip is chosen at a time: screen readers hear them as radio buttons.
    setAutoExclusive(true);
    // Tab reaches the chips; a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QFont ClipboardFilterChip::labelFont() const
{
    QFont label = font();
    label.setPointSizeF(11 * 0.75 + 0.5);
    // Measured semibold, as when chosen: choosing a chip never moves the others' lines.
    label.setWeight(QFont::DemiBold);
    return label;
}

void ClipboardFilterChip::setLabelFit(ClipboardChipLabelFit fit)
{
    if (fit.font == fit_.font && fit.lines == fit_.lines)
        return;
    fit_ = std::move(fit);
    update();
}

QSize ClipboardFilterChip::sizeHint() const
{
    // One line at full size; the bar gives each chip its place.
    const QFont font = labelFont();
    return {oneLineWidth(text(), font),
            2 * chipVerticalPadding + static_cast<int>(std::ceil(QFontMetricsF(font).lineSpacing()))};
}

void ClipboardFilterChip::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    // The bar paints the chosen chip's highlight.
    if (event->type() == QEvent::EnabledChange && parentWidget())
        parentWidget()->update();
}

void ClipboardFilterChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ClipboardChipLabelFit& fit = fit_;
    QFont shown = fit.font;
    shown.setWeight(isChecked() ? QFont::DemiBold : QFont::Medium);
    painter.setFont(shown);
    painter.setPen(palette().color(QPalette::ButtonText));
    const qreal lineHeight = QFontMetricsF(fit.font).lineSpacing();
    const qreal top = (height() - lineHeight * fit.lines.size()) / 2;
    for (qsizetype line = 0; line < fit.lines.size(); ++line)
        painter.drawText(QRectF(0, top + line * lineHeight, width(), lineHeight), Qt::AlignCenter,
                         fit.lines[line]);
    if (hasFocus())
        paintClipboardFocusRing(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5),
                                ClipboardAppearanceEnvironment::valuesFor(this).accentColor, 6);
}

ClipboardFilterChipBar::ClipboardFilterChipBar(QWidget* parent) : QWidget(parent), slide_(new ClipboardAnimation(this))
{
    setObjectName(QStringLiteral("chipBar"));
    // The chips are placed by the bar (placeChips), after their labels.
    for (const ClipboardProFilter each : allClipboardProFilters) {
        auto* chip = new ClipboardFilterChip(this);
        connect(chip, &QPushButton::clicked, this, [this, each] {
            setFilter(each);
            Q_EMIT chosen(each);
        });
        chips_ << chip;
    }
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    slide_->endWhenHidden(this);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // Only where the highlight and its shadow were and are now: the chips elsewhere
        // stay as they are.
        const QRectF before = std::exchange(highlight_, value.toRectF());
        const QRectF changed = before.isEmpty() ? highlight_ : before.united(highlight_);
        update(changed.toAlignedRect().adjusted(-highlightReach, -highlightReach, highlightReach, highlightReach));
    });
    updateChips();
    retranslate();
}

void ClipboardFilterChipBar::retranslate()
{
    for (qsizetype index = 0; index < chips_.size(); ++index)
        chips_[index]->setText(ClipboardL10n::string(chipTitle(allClipboardProFilters[static_cast<size_t>(index)])));
    // Another language may take other widths and more lines.
    placeChips();
    updateGeometry();
}

const ClipboardChipBarFit& ClipboardFilterChipBar::fitFor(int width) const
{
    QStringList texts;
    for (const ClipboardFilterChip* chip : chips_)
        texts << chip->text();
    const QFont font = chips_.isEmpty() ? QFont() : chips_.constFirst()->labelFont();
    if (fitTexts_ != texts || fitFont_ != font) {
        fits_.clear();
        fitTexts_ = texts;
        fitFont_ = font;
    }
    auto found = fits_.constFind(width);
    if (found == fits_.cend()) {
        // A few widths at a time; a window dragged wider and narrower would pile up more.
        if (fits_.size() >= 16)
            fits_.clear();
        found = fits_.insert(width, ClipboardChipBarFit::of(texts, font, width - 2 * barMargin, chipSpacing));
    }
    return *found;
}

void ClipboardFilterChipBar::placeChips()
{
    // A copy: placing a chip may ask the bar for another width's fit.
    const ClipboardChipBarFit fit = fitFor(width());
    if (fit.widths.size() != chips_.size())
        return;
    int leading = barMargin;
    for (qsizetype index = 0; index < chips_.size(); ++index) {
        const QRect place(leading, barMargin, fit.widths[index], std::max(1, height() - 2 * barMargin));
        chips_[index]->setGeometry(QStyle::visualRect(layoutDirection(), rect(), place));
        chips_[index]->setLabelFit(fit.labels[index]);
        leading += fit.widths[index] + chipSpacing;
    }
}

QSize ClipboardFilterChipBar::sizeHint() const
{
    int width = 2 * barMargin + chipSpacing * static_cast<int>(std::max<qsizetype>(0, chips_.size() - 1));
    for (const ClipboardFilterChip* chip : chips_)
        width += chip->sizeHint().width();
    return {width, heightForWidth(width)};
}

QSize ClipboardFilterChipBar::minimumSizeHint() const
{
    // Narrower than their words, the labels take two lines, then shrink, then are cut.
    const int chipWidth = 3 * chipHorizontalPadding
                          + (chips_.isEmpty() ? 0 : QFontMetrics(chips_.constFirst()->labelFont()).averageCharWidth() * 3);
    const auto count = static_cast<int>(chips_.size());
    const int width = 2 * barMargin + count * chipWidth + chipSpacing * std::max(0, count - 1);
    return {width, heightForWidth(width)};
}

int ClipboardFilterChipBar::heightForWidth(int width) const
{
    return 2 * barMargin + fitFor(width).chipHeight;
}

bool ClipboardFilterChipBar::isHighlightMoving() const
{
    return slide_->state() == QAbstractAnimation::Running;
}

QRectF ClipboardFilterChipBar::chosenChipRect() const
{
    const auto position = std::find(allClipboardProFilters.begin(), allClipboardProFilters.end(), filter_);
    return QRectF(chips_[static_cast<qsizetype>(position - allClipboardProFilters.begin())]->geometry());
}

void ClipboardFilterChipBar::setFilter(ClipboardProFilter filter)
{
    if (filter == filter_ && !highlight_.isNull())
        return;
    filter_ = filter;
    updateChips();
    const bool reduce = ClipboardAppearanceEnvironment::valuesFor(this).reduceMotion || !isVisible();
    slide_->moveTo(chosenChipRect(), chipSpring(), reduce);
}

void ClipboardFilterChipBar::updateChips()
{
    for (qsizetype index = 0; index < chips_.size(); ++index)
        chips_[index]->setChecked(allClipboardProFilters[static_cast<size_t>(index)] == filter_);
    followColours();
}

void ClipboardFilterChipBar::followColours()
{
    // The chosen chip's label lies on the highlight: readable over the accent tint laid on
    // each of the surface's backgrounds.
    const auto values = ClipboardAppearanceEnvironment::valuesFor(this);
    QList<QColor> highlighted;
    for (const QColor& background : values.textBackgrounds())
        highlighted << composedOver(withAlpha(values.accentColor, highlightOpacity), background);
    const QColor chosen =
        ClipboardContrast::readable(values.accentColor, highlighted, ClipboardContrast::forText + 0.5);
    const QColor other = secondaryTextColor(this);
    for (ClipboardFilterChip* chip : std::as_const(chips_)) {
        const QColor colour = chip->isChecked() ? chosen : other;
        if (chip->palette().color(QPalette::ButtonText) == colour)
            continue;
        QPalette palette = chip->palette();
        setEnabledColor(palette, QPalette::ButtonText, colour);
        chip->setPalette(palette);
    }
    update();
}

bool ClipboardFilterChipBar::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::FontChange:
        updateGeometry();
        [[fallthrough]];
    case QEvent::Resize:
    case QEvent::LayoutRequest:
    case QEvent::Show:
    case QEvent::LayoutDirectionChange: {
        placeChips();
        // The chips moved: the highlight goes with its chip (sliding on, if it slides).
        const QRectF target = chosenChipRect();
        if (!isHighlightMoving())
            slide_->jumpTo(target);
        else if (slide_->endValue().toRectF() != target)
            slide_->moveTo(target, chipSpring(), ClipboardAppearanceEnvironment::valuesFor(this).reduceMotion);
        break;
    }
    default:
        break;
    }
    return handled;
}

void ClipboardFilterChipBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    const QColor accent = ClipboardAppearanceEnvironment::valuesFor(this).accentColor;
    const QColor barColor = withAlpha(palette().color(QPalette::WindowText), 0.025);
    const auto pictureOf = [ratio](QSize size, const std::function<void(QPainter&)>& paint) {
        QPixmap picture(QSize(static_cast<int>(std::ceil(size.width() * ratio)),
                              static_cast<int>(std::ceil(size.height() * ratio))));
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter on(&picture);
        on.setRenderHint(QPainter::Antialiasing);
        paint(on);
        return picture;
    };
    const QString barLook = QStringLiteral("%1 %2 %3 %4").arg(width()).arg(height()).arg(ratio).arg(barColor.rgba64());
    if (barLook != barLook_) {
        barLook_ = barLook;
        bar_ = pictureOf(size(), [this, &barColor](QPainter& on) {
            QPainterPath bar;
            bar.addRoundedRect(QRectF(rect()), 9, 9);
            on.fillPath(bar, barColor);
        });
    }
    painter.drawPixmap(0, 0, bar_);
    if (highlight_.isEmpty())
        return;
    // Drawn with room for its shadow around it, at the highlight's place; whole pixels
    // wide and high, so that a slide between chips a pixel apart in width reuses it.
    const QSizeF shape = highlight_.size().toSize();
    const QString highlightLook =
        QStringLiteral("%1 %2 %3 %4").arg(shape.width()).arg(shape.height()).arg(ratio).arg(accent.rgba64());
    if (highlightLook != highlightLook_) {
        highlightLook_ = highlightLook;
        const QSize room = QSizeF(shape.width() + 2 * highlightReach, shape.height() + 2 * highlightReach).toSize();
        highlightPicture_ = pictureOf(room, [&shape, &accent](QPainter& on) {
            const QRectF chosenRect(QPointF(highlightReach, highlightReach), shape);
            paintClipboardSoftShadow(on, chosenRect, 6, withAlpha(accent, 0.18), 5);
            QPainterPath chosen;
            chosen.addRoundedRect(chosenRect, 6, 6);
            on.fillPath(chosen, withAlpha(accent, highlightOpacity));
            // The border inside the shape: half its width in from the edge.
            constexpr qreal lineWidth = 0.75;
            on.setPen(QPen(withAlpha(accent, 0.55), lineWidth));
            on.setBrush(Qt::NoBrush);
            on.drawRoundedRect(chosenRect.adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2),
                               6 - lineWidth / 2, 6 - lineWidth / 2);
        });
    }
    // The highlight is the chosen chip's face: it fades with the chip when that is disabled.
    const auto chosen = std::find(allClipboardProFilters.begin(), allClipboardProFilters.end(), filter_);
    if (chosen != allClipboardProFilters.end() && !chips_[static_cast<qsizetype>(chosen - allClipboardProFilters.begin())]->isEnabled())
        painter.setOpacity(disabledControlOpacity);
    painter.drawPixmap(highlight_.topLeft() - QPointF(highlightReach, highlightReach), highlightPicture_);
}

} // namespace kelmar

#include "moc_clipboard_filter_chip_bar.cpp"
