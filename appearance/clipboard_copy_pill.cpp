/*
 * Draws the capsule that reads Copy or Copied, both as a widget and, through the static paint and
 * paintChange, for delegates that paint it themselves. The widget holds only its state and a
 * progress value. setCopied restarts the animation from 0 to 1; the animation's valueChanged
 * stores the progress and repaints. paintEvent hands that progress to paintChange, which mixes the
 * colour, the glow and the two texts by it. sizeFor leaves a margin of the shadow blur on every
 * side for the glow.
 */
#include "appearance/clipboard_copy_pill.h"

#include "appearance/clipboard_animation.h"
#include "appearance/clipboard_appearance_environment.h"
#include "appearance/clipboard_color_alpha.h"
#include "appearance/clipboard_system_colors.h"
#include "platform/localized_text.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kelmar {
namespace {

// The capsule is inset by shadowBlur on every side of the area; this is the space the seven glow
// rings, spreading up to 7 px, fill.
constexpr qreal horizontalPadding = 10;
constexpr qreal verticalPadding = 6;
constexpr qreal shadowBlur = 7;

} // namespace

ClipboardCopyPill::ClipboardCopyPill(bool copied, QWidget* parent)
    : QWidget(parent), copied_(copied), motion_(new ClipboardAnimation(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text());
    // A new pill starts at rest with progress 1, showing its state without any change.
    motion_->jumpTo(1.0);
    motion_->endWhenHidden(this);
    connect(motion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        update();
    });
}

ClipboardMotionCurve ClipboardCopyPill::copiedSpring()
{
    return ClipboardMotionCurve::spring(0.3, 0.7);
}

ClipboardMotionCurve ClipboardCopyPill::uncopiedCurve()
{
    return ClipboardMotionCurve::standard();
}

void ClipboardCopyPill::setCopied(bool copied)
{
    if (copied == copied_)
        return;
    copied_ = copied;
    setAccessibleName(text());
    updateGeometry();
    const bool still = ClipboardAppearanceEnvironment::valuesFor(this).reduceMotion || !isVisible();
    // Every change restarts from 0, including one that reverses a roll still running. paintEvent
    // takes the start state as the opposite of the current one.
    motion_->jumpTo(0.0);
    motion_->moveTo(1.0, copied ? copiedSpring() : uncopiedCurve(), still);
    update();
}

bool ClipboardCopyPill::isMoving() const
{
    return motion_->state() == QAbstractAnimation::Running;
}

QString ClipboardCopyPill::textFor(bool copied)
{
    return copied ? localizedText(QStringLiteral("Copied ✓")) : localizedText(QStringLiteral("Copy"));
}

QString ClipboardCopyPill::text() const
{
    return textFor(copied_);
}

QColor ClipboardCopyPill::tone() const
{
    const auto environment = ClipboardAppearanceEnvironment::valuesFor(this);
    return copied_ ? systemColor(ClipboardSystemColor::green, environment.colorScheme) : environment.accentColor;
}

QFont ClipboardCopyPill::textFont(const QFont& base)
{
    QFont font = base;
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    return font;
}

QSize ClipboardCopyPill::sizeFor(const QFont& base, bool copied)
{
    // The size fits the text of the given state, so the pill can change width when it turns to
    // Copied. updateGeometry in setCopied lets the layout follow.
    const QFontMetricsF metrics(textFont(base));
    // Room for the glow around the capsule.
    return QSize(
        static_cast<int>(std::ceil(metrics.horizontalAdvance(textFor(copied)) + 2 * horizontalPadding + 2 * shadowBlur)),
        static_cast<int>(std::ceil(metrics.height() + 2 * verticalPadding + 2 * shadowBlur)));
}

QSize ClipboardCopyPill::sizeHint() const
{
    return sizeFor(font(), copied_);
}

void ClipboardCopyPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const auto environment = ClipboardAppearanceEnvironment::valuesFor(this);
    paintChange(painter, rect(), !copied_, copied_, progress_, font(), environment.colorScheme,
                environment.accentColor);
}

void ClipboardCopyPill::paint(QPainter& painter, const QRectF& area, bool copied, const QFont& base,
                              ColorScheme scheme, const QColor& accent)
{
    paintChange(painter, area, !copied, copied, 1.0, base, scheme, accent);
}

void ClipboardCopyPill::paintChange(QPainter& painter, const QRectF& area, bool from, bool to, double progress,
                                    const QFont& base, ColorScheme scheme, const QColor& accent)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double done = std::clamp(progress, 0.0, 1.0);
    const QColor green = systemColor(ClipboardSystemColor::green, scheme);
    // The colour moves between the accent and green by the clamped progress. When from equals to,
    // it stays a single colour.
    const QColor color = mixedColor(from ? green : accent, to ? green : accent, done);
    const QRectF capsule = area.adjusted(shadowBlur, shadowBlur, -shadowBlur, -shadowBlur);
    const qreal radius = capsule.height() / 2;

    // The glow is the green share: 1 at rest when copied, 0 at rest when not, and 0.75 a quarter
    // of the way from copied back to Copy.
    const double glow = (from ? 1 - done : 0) + (to ? done : 0);
    if (glow > 0) {
        // A soft green glow: widening capsules of falling opacity.
        painter.setPen(Qt::NoPen);
        for (int step = 7; step >= 1; --step) {
            const qreal spread = step;
            // Outer rings are fainter. At full glow, the innermost ring (step 1) gets 0.22/7*7/4 =
            // 0.055 opacity and the outermost (step 7) gets 0.22/28, about 0.008. Drawn over one
            // another, they build up towards the capsule.
            painter.setBrush(withOpacity(green, glow * 0.22 / 7.0 * (8 - step) / 4.0));
            painter.drawRoundedRect(capsule.adjusted(-spread, -spread, spread, spread), radius + spread, radius + spread);
        }
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(color, 0.12));
    painter.drawRoundedRect(capsule, radius, radius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withOpacity(color, 0.3), 1));
    painter.drawRoundedRect(capsule.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);

    painter.setFont(textFont(base));
    painter.setPen(color);
    // The test uses the unclamped progress, so a spring swinging past 1 shows only the new text,
    // standing still. done stays clamped for the opacities.
    if (progress >= 1.0 || from == to) {
        painter.drawText(capsule, Qt::AlignCenter, textFor(to));
    } else {
        // Counting up: the old text rises out of the capsule as the new one rises in.
        const double rise = capsule.height() * 0.6;
        const double opacity = painter.opacity();
        // The clip keeps the moving texts inside the capsule and off the glow.
        painter.setClipRect(capsule, Qt::IntersectClip);
        painter.setOpacity(opacity * (1 - done));
        painter.drawText(capsule.translated(0, -rise * progress), Qt::AlignCenter, textFor(from));
        painter.setOpacity(opacity * done);
        painter.drawText(capsule.translated(0, rise * (1 - progress)), Qt::AlignCenter, textFor(to));
    }
    painter.restore();
}

} // namespace kelmar

#include "moc_clipboard_copy_pill.cpp"
