#include "onboarding/onboarding_copy_pill.h"

#include "translations/clipboard_l10n.h"
#include "onboarding/onboarding_style.h"

#include <QFontMetrics>
#include <QPainter>

namespace kelmar {

OnboardingCopyPill::OnboardingCopyPill(const OnboardingStyle& style, QWidget* parent)
    : QWidget(parent), accent_(style.accent), green_(style.green)
{
    setFont(OnboardingStyle::font(11, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void OnboardingCopyPill::setCopied(bool copied)
{
    if (copied_ == copied)
        return;
    copied_ = copied;
    updateGeometry();
    update();
}

QString OnboardingCopyPill::text() const
{
    return copied_ ? ClipboardL10n::string("Copied ✓") : ClipboardL10n::string("Copy Again");
}

QSize OnboardingCopyPill::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int widest = std::max(metrics.horizontalAdvance(ClipboardL10n::string("Copied ✓")),
                                metrics.horizontalAdvance(ClipboardL10n::string("Copy Again")));
    return {widest + 18, metrics.height() + 10};
}

void OnboardingCopyPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = copied_ ? green_ : accent_;
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text()) + 18;
    QRectF capsule(0, 0, textWidth, height());
    if (layoutDirection() == Qt::RightToLeft)
        capsule.moveRight(width());
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(color, 0.13));
    painter.drawRoundedRect(capsule, height() / 2.0, height() / 2.0);
    painter.setPen(color);
    painter.drawText(capsule, Qt::AlignCenter, text());
}

} // namespace kelmar

#include "moc_onboarding_copy_pill.cpp"
