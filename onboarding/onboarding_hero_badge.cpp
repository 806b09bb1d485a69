#include "onboarding/onboarding_hero_badge.h"

#include "appearance/clipboard_animation.h"
#include "appearance/clipboard_icon.h"
#include "onboarding/onboarding_perspective.h"
#include "onboarding/onboarding_style.h"

#include <QEasingCurve>
#include <QPainter>
#include <QRadialGradient>
#include <QVariantAnimation>

#include <algorithm>

namespace kelmar {

namespace {

// A phase that swings 0 → 1 → 0 with ease-in-out halves, forever.
QVariantAnimation* swing(QObject* owner, int halfMilliseconds, std::function<void(double)> apply)
{
    auto* animation = new QVariantAnimation(owner);
    animation->setDuration(halfMilliseconds * 2);
    animation->setStartValue(0.0);
    animation->setKeyValueAt(0.5, 1.0);
    animation->setEndValue(0.0);
    animation->setEasingCurve(QEasingCurve::InOutSine);
    animation->setLoopCount(-1);
    QObject::connect(animation, &QVariantAnimation::valueChanged, owner,
                     [apply](const QVariant& value) { apply(value.toDouble()); });
    return animation;
}

} // namespace

OnboardingHeroBadge::OnboardingHeroBadge(const QString& symbol, const OnboardingStyle& style, bool reduceMotion,
                                         QWidget* parent)
    : QWidget(parent), symbol_(symbol), accent_(style.accent), sheen_(style.sheen), material_(style.material),
      light_(style.isLight()), reduceMotion_(reduceMotion)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
    float_ = swing(this, 2600, [this](double phase) {
        floatPhase_ = phase;
        update();
    });
    ring_ = swing(this, 3800, [this](double phase) {
        ringPhase_ = phase;
        update();
    });
    flip_ = new ClipboardAnimation(this);
    flip_->jumpTo(0.0);
    flip_->endWhenHidden(this);
    connect(flip_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        pageFlip_ = value.toDouble();
        update();
    });
    entrance_ = new ClipboardAnimation(this);
    entrance_->jumpTo(1.0);
    entrance_->endWhenHidden(this);
    connect(entrance_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        entered_ = value.toDouble();
        update();
    });
}

ClipboardMotionCurve OnboardingHeroBadge::pageSpring()
{
    return ClipboardMotionCurve::spring(0.38, 0.78);
}

ClipboardMotionCurve OnboardingHeroBadge::flipSpring()
{
    return ClipboardMotionCurve::spring(0.42, 0.78);
}

bool OnboardingHeroBadge::isEntering() const
{
    return entrance_->state() == QAbstractAnimation::Running;
}

bool OnboardingHeroBadge::isFlipping() const
{
    return flip_->state() == QAbstractAnimation::Running;
}

void OnboardingHeroBadge::enter()
{
    if (reduceMotion_)
        return;
    entrance_->jumpTo(0.0);
    entrance_->moveTo(1.0, pageSpring(), false);
}

void OnboardingHeroBadge::startFloating()
{
    floating_ = true;
    if (reduceMotion_) {
        ringPhase_ = 1; // the ring rests turned by 10°
        update();
        return;
    }
    // The first half-swing goes from rest to floating, as the value turns true.
    if (isVisible()) {
        float_->start();
        ring_->start();
    }
}

void OnboardingHeroBadge::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (floating_ && !reduceMotion_) {
        float_->start();
        ring_->start();
    }
}

void OnboardingHeroBadge::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    float_->stop();
    ring_->stop();
}

void OnboardingHeroBadge::flip()
{
    if (reduceMotion_)
        return;
    flip_->jumpTo(24.0);
    flip_->moveTo(0.0, flipSpring(), false);
}

double OnboardingHeroBadge::tiltDegrees(double floatPhase, double pageFlip, bool reduceMotion)
{
    if (reduceMotion)
        return 0;
    return 4.0 - 8.0 * floatPhase + pageFlip;
}

double OnboardingHeroBadge::floatOffset(double floatPhase, bool reduceMotion)
{
    if (reduceMotion)
        return 0;
    return 4.0 - 8.0 * floatPhase;
}

double OnboardingHeroBadge::ringDegrees(double ringPhase, bool reduceMotion)
{
    if (reduceMotion)
        return 10;
    return -10.0 + 20.0 * ringPhase;
}

void OnboardingHeroBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre(width() / 2.0, height() / 2.0 + floatOffset(floatPhase_, reduceMotion_));

    // The whole artwork turns about (1, 0.8, 0) with perspective 0.75.
    const QSizeF artwork(110, 110);
    const QTransform turn = OnboardingPerspective::projection(
        OnboardingPerspective::rotation(1, 0.8, 0, tiltDegrees(floatPhase_, pageFlip_, reduceMotion_)), artwork,
        QPointF(0, 0), 0.75);
    const double grown = 0.7 + 0.3 * entered_;
    const double opacity = std::clamp(entered_, 0.0, 1.0);
    painter.setOpacity(opacity);
    painter.setTransform(turn * QTransform::fromScale(grown, grown) * QTransform::fromTranslate(centre.x(), centre.y()));

    // 1. Glow: a blurred circle of the accent.
    QRadialGradient glow(QPointF(0, 0), 60);
    glow.setColorAt(0, withAlpha(accent_, 0.12));
    glow.setColorAt(0.8, withAlpha(accent_, 0.10));
    glow.setColorAt(1, withAlpha(accent_, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(QPointF(0, 0), 60, 60);

    // 2. Orbit ring: a dashed ellipse lying back by 54°, turned in the plane.
    {
        painter.save();
        painter.rotate(ringDegrees(ringPhase_, reduceMotion_));
        const QTransform lying = OnboardingPerspective::projection(OnboardingPerspective::rotation(1, 0, 0, 54),
                                                                   QSizeF(94, 62), QPointF(0, 0), 1.0);
        painter.setTransform(lying * painter.transform());
        QPen dashed(withAlpha(sheen_, 0.32), 0.7);
        dashed.setDashPattern({3 / 0.7, 5 / 0.7});
        painter.setPen(dashed);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(-47 + 0.35, -31 + 0.35, 94 - 0.7, 62 - 0.7));
        painter.restore();
    }

    // 3. Disc with its shadow.
    QRadialGradient shadow(QPointF(0, 8), 38 + 17);
    shadow.setColorAt(0.6, withAlpha(accent_, 0.24));
    shadow.setColorAt(1, withAlpha(accent_, 0));
    painter.setBrush(shadow);
    painter.drawEllipse(QPointF(0, 8), 38 + 17, 38 + 17);
    painter.setBrush(material_);
    painter.drawEllipse(QPointF(0, 0), 38, 38);
    if (!light_) {
        // On dark themes the disc reads as smoked glass tinted by the accent.
        QColor discFill = accent_.darker(300);
        discFill.setAlphaF(0.35f);
        painter.setBrush(discFill);
        painter.drawEllipse(QPointF(0, 0), 38, 38);
    }
    painter.setPen(QPen(withAlpha(sheen_, 0.42), 0.8));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(0, 0), 37.6, 37.6);

    // 4. The page symbol with a soft glow of its own.
    const qreal ratio = devicePixelRatioF() * 2;
    const QPixmap halo = ClipboardIcon::pixmap(symbol_, withAlpha(accent_, 0.38), 37, ratio);
    painter.setOpacity(0.6 * opacity);
    painter.drawPixmap(QRectF(-18.5, -18.5, 37, 37), halo, halo.rect());
    painter.setOpacity(opacity);
    const QPixmap icon = ClipboardIcon::pixmap(symbol_, accent_, 31, ratio);
    painter.drawPixmap(QRectF(-15.5, -15.5, 31, 31), icon, icon.rect());

    // 5. Sparkle.
    const QPixmap sparkle = ClipboardIcon::pixmap(QStringLiteral("sparkle"), sheen_, 11, ratio);
    painter.drawPixmap(QRectF(31 - 5.5, -25 - 5.5, 11, 11), sparkle, sparkle.rect());
}

} // namespace kelmar

#include "moc_onboarding_hero_badge.cpp"
