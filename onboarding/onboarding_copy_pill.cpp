/*
 * A fixed-size pill that shows one of two localized texts, tinted accent or green, and folds
 * vertically from one to the other. flipTo stores the previous state in from_, switches copied_ at
 * once and runs a ClipboardAnimation from 0 to 1. Each animation value is copied into progress_
 * and triggers a repaint. setCopied jumps the animation to its end instead. paintEvent reads
 * progress_ to choose which face to draw, how far to squash it and how far to blend the two
 * colours.
 */
#include "onboarding/onboarding_copy_pill.h"

#include "appearance/clipboard_animation.h"
#include "appearance/clipboard_color_alpha.h"
#include "translations/clipboard_l10n.h"
#include "onboarding/onboarding_style.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace kelmar {

OnboardingCopyPill::OnboardingCopyPill(const OnboardingStyle& style, QWidget* parent)
    : QWidget(parent), accent_(style.accent), green_(style.green)
{
    setFont(OnboardingStyle::font(11, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    flip_ = new ClipboardAnimation(this);
    connect(flip_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        update();
    });
}

void OnboardingCopyPill::setCopied(bool copied)
{
    // The animation is forced to its end even when the state is unchanged, so a state shown at
    // once is never drawn half-folded.
    flip_->jumpTo(1.0);
    progress_ = 1;
    if (copied_ == copied)
        return;
    copied_ = copied;
    update();
}

void OnboardingCopyPill::flipTo(bool copied, bool reduceMotion)
{
    // Asking for the current state does nothing, and a flip already running goes on.
    if (copied_ == copied)
        return;
    from_ = copied_;
    copied_ = copied;
    flip_->jumpTo(0.0);
    // The third argument is true with reduced motion or while the pill is hidden, asking for the
    // move at once.
    flip_->moveTo(1.0, ClipboardMotionCurve::spring(0.34, 0.68), reduceMotion || !isVisible());
    update();
}

bool OnboardingCopyPill::isFlipping() const
{
    return flip_->state() == QAbstractAnimation::Running;
}

QString OnboardingCopyPill::textFor(bool copied) const
{
    return copied ? ClipboardL10n::string("Copied ✓") : ClipboardL10n::string("Copy Again");
}

QColor OnboardingCopyPill::colorFor(bool copied) const
{
    return copied ? green_ : accent_;
}

QString OnboardingCopyPill::text() const
{
    return textFor(copied_);
}

QSize OnboardingCopyPill::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Sizing for the wider of the two texts keeps the widget from resizing when it flips; 18 and
    // 10 are the horizontal and vertical padding.
    const int widest = std::max(metrics.horizontalAdvance(textFor(true)), metrics.horizontalAdvance(textFor(false)));
    return {widest + 18, metrics.height() + 10};
}

void OnboardingCopyPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The first half of the flip folds the old face away, the second unfolds the new one.
    const bool newFace = progress_ >= 0.5;
    const bool shown = newFace ? copied_ : from_;
    // At progress 0.25 the old face shows at fold 0.5; at 0.75 the new face shows at fold 0.5; at
    // 0.5 the fold is 0. Spring overshoot past 1 gives a fold above 1, so the face grows beyond
    // its size.
    const double fold = newFace ? 2 * progress_ - 1 : 1 - 2 * progress_;
    const QColor color = mixedColor(colorFor(from_), colorFor(copied_), std::clamp(progress_, 0.0, 1.0));
    const QFontMetrics metrics(font());
    // The capsule hugs the face being shown rather than the size hint, so its width changes at the
    // halfway point.
    const int textWidth = metrics.horizontalAdvance(textFor(shown)) + 18;
    QRectF capsule(0, 0, textWidth, height());
    if (layoutDirection() == Qt::RightToLeft)
        capsule.moveRight(width());
    painter.translate(capsule.center());
    // Clamping at zero stops a negative scale, which would mirror the face.
    painter.scale(1, std::max(0.0, fold));
    painter.translate(-capsule.center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(color, 0.13));
    // A radius of half the height gives fully rounded ends.
    painter.drawRoundedRect(capsule, height() / 2.0, height() / 2.0);
    painter.setPen(color);
    painter.drawText(capsule, Qt::AlignCenter, textFor(shown));
}

} // namespace kelmar

#include "moc_onboarding_copy_pill.cpp"
