#include "history-views/clipboard_filter_chip_bar.h"

#include "appearance/clipboard_animation.h"
#include "appearance/clipboard_appearance_environment.h"
#include "appearance/clipboard_color_alpha.h"
#include "appearance/clipboard_contrast.h"
#include "translations/clipboard_l10n.h"
#include "appearance/clipboard_soft_shadow.h"
#include "widgets/clipboard_painted_list.h"
#include "history-views/clipboard_text_colors.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>
#include <functional>

namespace kelmar {
namespace {

constexpr int chipVerticalPadding = 7;
constexpr double highlightOpacity = 0.18;
constexpr int chipHorizontalPadding = 4;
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

} // namespace

ClipboardChipLabelFit ClipboardChipLabelFit::of(const QString& text, const QFont& font, int width)
{
    width = std::max(1, width);
    for (const double scale : {1.0, 0.95, 0.9, smallestScale}) {
        QFont scaled = font;
        scaled.setPointSizeF(font.pointSizeF() * scale);
        bool overflows = false;
        QStringList lines = wrappedLines(text, scaled, width, overflows);
        if (lines.size() <= 2 && !overflows)
            return {scaled, lines};
    }
    // Still too long at the smallest size: two lines, the second (or a lone too long
    // word) cut short.
    QFont smallest = font;
    smallest.setPointSizeF(font.pointSizeF() * smallestScale);
    bool overflows = false;
    QStringList lines = wrappedLines(text, smallest, width, overflows);
    const QFontMetricsF metrics(smallest);
    while (lines.size() > 2)
        lines[1] += QLatin1Char(' ') + lines.takeAt(2);
    for (QString& line : lines)
        line = metrics.elidedText(line, Qt::ElideRight, width);
    return {smallest, lines};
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

ClipboardChipLabelFit ClipboardFilterChip::labelFit() const
{
    // Measured once for a text, font and width: the chips are painted again at every
    // frame of the sliding highlight beneath them.
    const QFont font = labelFont();
    const int width = this->width() - 2 * chipHorizontalPadding;
    if (!fit_ || fitText_ != text() || fitFont_ != font || fitWidth_ != width) {
        fit_ = ClipboardChipLabelFit::of(text(), font, width);
        fitText_ = text();
        fitFont_ = font;
        fitWidth_ = width;
    }
    return *fit_;
}

int ClipboardFilterChip::heightForWidth(int width) const
{
    const ClipboardChipLabelFit fit = ClipboardChipLabelFit::of(text(), labelFont(), width - 2 * chipHorizontalPadding);
    const int lines = std::max<int>(1, static_cast<int>(fit.lines.size()));
    return 2 * chipVerticalPadding + static_cast<int>(std::ceil(QFontMetricsF(fit.font).lineSpacing() * lines));
}

QSize ClipboardFilterChip::sizeHint() const
{
    const QFontMetricsF metrics(labelFont());
    const int width = static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 2 * chipHorizontalPadding;
    return {width, heightForWidth(width)};
}

QSize ClipboardFilterChip::minimumSizeHint() const
{
    // Narrower than its words, a label takes two lines and then shrinks.
    const int width = 3 * chipHorizontalPadding + QFontMetrics(labelFont()).averageCharWidth() * 3;
    return {width, heightForWidth(width)};
}

void ClipboardFilterChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ClipboardChipLabelFit fit = labelFit();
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
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);
    for (const ClipboardProFilter each : allClipboardProFilters) {
        auto* chip = new ClipboardFilterChip(this);
        connect(chip, &QPushButton::clicked, this, [this, each] {
            setFilter(each);
            Q_EMIT chosen(each);
        });
        layout->addWidget(chip);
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
    // Another language may take more lines.
    updateGeometry();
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
        palette.setColor(QPalette::ButtonText, colour);
        chip->setPalette(palette);
    }
    update();
}

bool ClipboardFilterChipBar::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::LayoutRequest:
    case QEvent::Show:
    case QEvent::LayoutDirectionChange: {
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
    painter.drawPixmap(highlight_.topLeft() - QPointF(highlightReach, highlightReach), highlightPicture_);
}

} // namespace kelmar

#include "moc_clipboard_filter_chip_bar.cpp"
