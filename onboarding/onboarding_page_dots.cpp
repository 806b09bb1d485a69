/*
 * Draws one capsule per page and moves width and colour between the previous page's capsule and
 * the current one. setPage records the old page, resets the spring to 0 and sends it to 1. Each
 * value the spring reports is stored in progress_ and triggers a repaint, and paintEvent turns
 * progress_ into widths and colours.
 */
#include "onboarding/onboarding_page_dots.h"

#include "appearance/clipboard_animation.h"
#include "appearance/clipboard_color_alpha.h"

#include <QPainter>

#include <algorithm>

namespace kelmar {

OnboardingPageDots::OnboardingPageDots(int count, QWidget* parent) : QWidget(parent), count_(count)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    spring_ = new ClipboardAnimation(this);
    // Starting at 1 means the first paint shows the current page's capsule at full width.
    spring_->jumpTo(1.0);
    spring_->endWhenHidden(this);
    connect(spring_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        update();
    });
}

void OnboardingPageDots::setColors(const QColor& accent, const QColor& primary)
{
    accent_ = accent;
    primary_ = primary;
    update();
}

void OnboardingPageDots::setPage(int page)
{
    // Setting the page already shown neither moves the previous page nor restarts the spring.
    if (page == page_)
        return;
    previous_ = page_;
    page_ = page;
    spring_->jumpTo(0.0);
    spring_->moveTo(1.0, spring(), reduceMotion_ || !isVisible());
}

ClipboardMotionCurve OnboardingPageDots::spring()
{
    return ClipboardMotionCurve::spring(0.34, 0.72);
}

bool OnboardingPageDots::isMoving() const
{
    return spring_->state() == QAbstractAnimation::Running;
}

QSize OnboardingPageDots::sizeHint() const
{
    // 22 for the current capsule, plus 6 wide and 6 of gap for each other page: 5 pages give 22 +
    // 24 + 24 = 70.
    return {22 + (count_ - 1) * 6 + (count_ - 1) * 6, 6};
}

void OnboardingPageDots::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor others = primary_;
    others.setAlphaF(0.16f);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    double x = 0;
    const double top = (height() - 6) / 2.0;
    for (int index = 0; index < count_; ++index) {
        double share = 0; // 1: fully the current page's capsule
        if (index == page_)
            share = progress_;
        else if (index == previous_ && page_ != previous_)
            share = 1 - progress_;
        // When the spring overshoots, 1 − progress_ goes negative: at 1.05 the current capsule is
        // 22.8 wide and the previous one would be 5.2, so it is held at 6.
        const double width = std::max(6.0, 6.0 + 16.0 * share);
        QRectF capsule(x, top, width, 6);
        if (rightToLeft)
            capsule.moveLeft(this->width() - capsule.right());
        // The colour goes over with the width.
        painter.setBrush(mixedColor(others, accent_, std::clamp(share, 0.0, 1.0)));
        painter.drawRoundedRect(capsule, 3, 3);
        // Each capsule starts after the actual width of the one before it, so the capsules after a
        // growing one shift along with it.
        x += width + 6;
    }
}

} // namespace kelmar

#include "moc_onboarding_page_dots.cpp"
