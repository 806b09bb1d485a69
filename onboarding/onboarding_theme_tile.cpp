/*
 * A checkable button that shows one curated theme as a swatch, its name and a check mark, animated
 * between unselected and selected by a spring. selection_ holds the animated progress, fed by
 * motion_'s valueChanged. paintEvent reads it for the fill alpha, the edge width and colour, and
 * the check's opacity. selected_ holds the target state, which picks the fill used for the name
 * colour and the focus ring. All colours come from an OnboardingStyle built from the tile's theme,
 * blended over the parent's window colour, and the name colour is refreshed on palette or parent
 * changes.
 */
#include "onboarding/onboarding_theme_tile.h"

#include "appearance/clipboard_animation.h"
#include "appearance/clipboard_contrast.h"
#include "appearance/clipboard_focus_ring.h"
#include "appearance/clipboard_icon.h"
#include "appearance/clipboard_label_lines.h"
#include "appearance/clipboard_state_colors.h"
#include "translations/clipboard_l10n.h"
#include "onboarding/onboarding_style.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace kelmar {

// Delegating with the start equal to the target means the tile opens at rest, with no animation.
OnboardingThemeTile::OnboardingThemeTile(const ClipboardAppTheme& theme, bool selected, QWidget* parent)
    : OnboardingThemeTile(theme, selected, selected, parent)
{
}

OnboardingThemeTile::OnboardingThemeTile(const ClipboardAppTheme& theme, bool selected, bool wasSelected,
                                         QWidget* parent)
    : QAbstractButton(parent), theme_(theme), selected_(selected), selection_(wasSelected ? 1.0 : 0.0)
{
    motion_ = new ClipboardAnimation(this);
    // The animation jumps to the starting value, then springs towards the target; when wasSelected
    // differs from selected, the tile animates as soon as it is made.
    motion_->jumpTo(selection_);
    motion_->endWhenHidden(this);
    // Each animated value is stored and repainted, so the next paintEvent draws that step.
    connect(motion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        selection_ = value.toDouble();
        update();
    });
    motion_->moveTo(selected ? 1.0 : 0.0, spring(), false);

    // The translated theme name is both the shown text and the accessible name.
    setText(ClipboardL10n::string(theme.rawValue()));
    setAccessibleName(text());
    setCheckable(true);
    setChecked(selected);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(43);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    updateNameColor();
}

ClipboardMotionCurve OnboardingThemeTile::spring()
{
    return ClipboardMotionCurve::spring(0.34, 0.78);
}

bool OnboardingThemeTile::isMoving() const
{
    return motion_->state() == QAbstractAnimation::Running;
}

QColor OnboardingThemeTile::fill() const
{
    // The fill blends the end state's card alpha (0.88 selected, 0.54 not) over the window colour,
    // the same source-over blend the style uses.
    const QColor card = withAlpha(OnboardingStyle(theme_).card, selected_ ? 0.88 : 0.54);
    const QColor under = palette().color(QPalette::Window);
    const float alpha = card.alphaF();
    return QColor::fromRgbF(card.redF() * alpha + under.redF() * (1 - alpha),
                            card.greenF() * alpha + under.greenF() * (1 - alpha),
                            card.blueF() * alpha + under.blueF() * (1 - alpha));
}

QColor OnboardingThemeTile::focusRingColor() const
{
    // The tile's own accent, plain over both its fill and the card around it.
    return ClipboardContrast::readable(OnboardingStyle(theme_).accent, {fill(), palette().color(QPalette::Window)},
                                       ClipboardContrast::forSymbols);
}

void OnboardingThemeTile::updateNameColor()
{
    // The name uses the theme's own text colour, strengthened as needed to read on the fill.
    const QColor name =
        ClipboardContrast::readable(OnboardingStyle(theme_).primary, {fill()}, ClipboardContrast::forText + 0.5);
    // Returning early matters because setPalette raises a PaletteChange, and changeEvent calls
    // this again; the equality check ends that loop.
    if (palette().color(QPalette::ButtonText) == name)
        return;
    QPalette palette = this->palette();
    setEnabledColor(palette, QPalette::ButtonText, name);
    setPalette(palette);
}

void OnboardingThemeTile::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // A new parent can change the inherited window colour under the fill, so the name colour is
    // rechecked.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        updateNameColor();
}

QRectF OnboardingThemeTile::nameBox() const
{
    // The check mark's room is kept whether or not the tile is chosen, so that choosing a
    // tile never moves or wraps its name.
    const double textStart = 9 + 32 + 9;
    const double checkWidth = 12 + 9;
    return QRectF(textStart, 0, width() - textStart - 9 - checkWidth, height());
}

QStringList OnboardingThemeTile::nameLines() const
{
    // The name wraps into at most two lines within the name box.
    return ClipboardLabelLines::wrap(text(), OnboardingStyle::font(11, QFont::Medium), nameBox().width(), 2);
}

QSize OnboardingThemeTile::sizeHint() const
{
    const QFontMetrics metrics(OnboardingStyle::font(11, QFont::Medium));
    // The hint fits the name on one line: an 80 px name gives 50 + 80 + 30 = 160 px.
    return {9 + 32 + 9 + metrics.horizontalAdvance(text()) + 9 + 12 + 9, 43};
}

QSize OnboardingThemeTile::minimumSizeHint() const
{
    return {120, 43};
}

void OnboardingThemeTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A disabled tile is faded by opacity, not by the palette's disabled colours.
    if (!isEnabled())
        painter.setOpacity(disabledControlOpacity);
    const OnboardingStyle own(theme_);
    // A half-pixel inset keeps the 1 px edges on pixel boundaries.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;

    // The fill, edge and check mark move with the selection; the name keeps its place.
    const double shown = std::clamp(selection_, 0.0, 1.0);
    const QColor under = palette().color(QPalette::Window);
    painter.setPen(Qt::NoPen);
    // The card alpha goes from 0.54 to 0.88; halfway, at 0.5, it is 0.71.
    painter.setBrush(composedOver(withAlpha(own.card, 0.54 + (0.88 - 0.54) * shown), under));
    painter.drawRoundedRect(frame, 9, 9);
    const double line = 0.7 + (1.2 - 0.7) * shown;
    painter.setPen(QPen(withAlpha(own.accent, 0.18 + (0.82 - 0.18) * shown), line));
    painter.setBrush(Qt::NoBrush);
    // The stroke is inset by half its width, so the 0.7 to 1.2 px edge stays inside the frame.
    painter.drawRoundedRect(frame.adjusted(line / 2, line / 2, -line / 2, -line / 2), 9, 9);

    // Swatch: the background gradient, a card over its leading edge, an accent dot.
    auto mirrored = [&](QRectF box) {
        if (rightToLeft)
            box.moveLeft(width() - box.right());
        return box;
    };
    const QRectF swatch = mirrored(QRectF(9, (height() - 25) / 2.0, 32, 25));
    QLinearGradient gradient(swatch.topLeft(), swatch.bottomLeft());
    gradient.setColorAt(0, own.base.lighter(118));
    gradient.setColorAt(1, own.base);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(swatch, 5, 5);
    const QRectF inner = mirrored(QRectF(9 + 4, swatch.top() + 5, 17, 15));
    painter.setBrush(own.card);
    painter.drawRoundedRect(inner, 3, 3);
    // The dot's left edge is 9 + 32 − 3 − 7 = 31, which places it 3 px inside the swatch's
    // bottom-right corner.
    const QRectF dot = mirrored(QRectF(9 + 32 - 3 - 7, swatch.bottom() - 3 - 7, 7, 7));
    painter.setBrush(own.accent);
    painter.drawEllipse(dot);

    // Name, and the check mark when selected.
    const QRectF textBox = mirrored(nameBox());
    painter.setFont(OnboardingStyle::font(11, QFont::Medium));
    // The active ButtonText role is used, so the colour from updateNameColor is drawn even when
    // the tile is disabled.
    painter.setPen(palette().color(QPalette::Active, QPalette::ButtonText));
    painter.drawText(textBox, Qt::AlignVCenter | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft),
                     nameLines().join(QLatin1Char('\n')));
    // The check mark is drawn only while the selection shows, and it fades with it.
    if (shown > 0) {
        const QRectF check = mirrored(QRectF(width() - 9 - 12, (height() - 12) / 2.0, 12, 12));
        const QPixmap mark =
            ClipboardIcon::pixmap(QStringLiteral("checkmark.circle.fill"), own.accent, 12, devicePixelRatioF());
        painter.save();
        painter.setOpacity(painter.opacity() * shown);
        painter.drawPixmap(check, mark, mark.rect());
        painter.restore();
    }
    // The ring uses the tile's own accent, as chosen by focusRingColor.
    if (showsClipboardFocus(*this))
        paintClipboardFocusRing(painter, QRectF(rect()), focusRingColor(), 9);
}

} // namespace kelmar

#include "moc_onboarding_theme_tile.cpp"
