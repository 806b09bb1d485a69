/*
 * Draws the animated hero artwork: a glow, a dashed orbit ring and a disc holding the page's
 * symbol, turned in perspective. Three motions feed paintEvent. An entrance spring moves entered_
 * from 0 to 1 to scale and fade the artwork in. A flip spring moves pageFlip_ from 24 to 0 and
 * adds it to the tilt. A timer-driven swing sets floatPhase_ and ringPhase_, and its clock pauses
 * while hidden by adding elapsed time to swungBefore_. The layers are rendered once per pixel
 * ratio and only transformed on each frame. With reduced motion, enter and flip do nothing and the
 * badge rests at fixed angles.
 */
#include "onboarding/onboarding_hero_badge.h"

#include "appearance/clipboard_animation.h"
#include "appearance/clipboard_icon.h"
#include "onboarding/onboarding_perspective.h"
#include "onboarding/onboarding_style.h"

#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kelmar {

OnboardingHeroBadge::OnboardingHeroBadge(const QString& symbol, const OnboardingStyle& style, bool reduceMotion,
                                         QWidget* parent)
    : QWidget(parent), symbol_(symbol), accent_(style.accent), sheen_(style.sheen), material_(style.material),
      light_(style.isLight()), reduceMotion_(reduceMotion)
{
    // Mouse events pass through the badge to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
    swinging_ = new QTimer(this);
    swinging_->setObjectName(QStringLiteral("onboardingHeroSwing"));
    // A precise timer lands each wake-up close to the next step the swing computes.
    swinging_->setTimerType(Qt::PreciseTimer);
    connect(swinging_, &QTimer::timeout, this, &OnboardingHeroBadge::swing);
    flip_ = new ClipboardAnimation(this);
    // The flip rests at 0 extra degrees and the entrance at 1, so a badge that never enters or
    // flips is drawn upright, at full size and fully opaque.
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
    // Each call restarts the entrance from nothing.
    entrance_->jumpTo(0.0);
    entrance_->moveTo(1.0, pageSpring(), false);
}

const OnboardingSwing& OnboardingHeroBadge::floatSwing()
{
    // Function-local static, built once and shared by every badge.
    static const OnboardingSwing motion(2600, 16);
    return motion;
}

const OnboardingSwing& OnboardingHeroBadge::ringSwing()
{
    static const OnboardingSwing motion(3800, 33);
    return motion;
}

bool OnboardingHeroBadge::isFloating() const
{
    return swinging_->isActive();
}

void OnboardingHeroBadge::startFloating()
{
    if (reduceMotion_) {
        floating_ = true;
        ringPhase_ = 1; // the ring rests turned by 10°
        update();
        return;
    }
    // The first half-swing goes from rest to floating, as the value turns true.
    if (!std::exchange(floating_, true))
        swungBefore_ = 0;
    // A hidden badge only records that it floats; showEvent starts the timer later.
    if (isVisible())
        startSwinging();
}

void OnboardingHeroBadge::startSwinging()
{
    // Without this guard, a second call would restart the clock and lose the time since the last
    // show, making the swing jump.
    if (swinging_->isActive())
        return;
    swingClock_.start();
    swing();
}

void OnboardingHeroBadge::swing()
{
    // The swing position is the total visible time: everything before the last hide plus the time
    // since the clock was started.
    const qint64 elapsed = swungBefore_ + swingClock_.elapsed();
    floatPhase_ = floatSwing().phaseAt(elapsed);
    ringPhase_ = ringSwing().phaseAt(elapsed);
    update();
    // Each tick reschedules the timer for whichever swing steps next, so the interval changes from
    // tick to tick.
    swinging_->start(int(std::min(floatSwing().untilNextStep(elapsed), ringSwing().untilNextStep(elapsed))));
}

void OnboardingHeroBadge::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The swing resumes only if floating was requested; with reduced motion the timer never runs.
    if (floating_ && !reduceMotion_)
        startSwinging();
}

void OnboardingHeroBadge::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Hidden, it keeps its place in the swing and goes on from there when shown again.
    if (swinging_->isActive())
        swungBefore_ += swingClock_.elapsed();
    swinging_->stop();
}

void OnboardingHeroBadge::flip()
{
    if (reduceMotion_)
        return;
    // The badge jumps to an extra 24° of tilt and springs back to 0. With floatPhase 0.5 the tilt
    // starts at 4 − 4 + 24 = 24°.
    flip_->jumpTo(24.0);
    flip_->moveTo(0.0, flipSpring(), false);
}

double OnboardingHeroBadge::tiltDegrees(double floatPhase, double pageFlip, bool reduceMotion)
{
    if (reduceMotion)
        return 0;
    // As floatPhase runs from 0 to 1, the tilt runs from +4° to −4° before the flip is added.
    return 4.0 - 8.0 * floatPhase + pageFlip;
}

double OnboardingHeroBadge::floatOffset(double floatPhase, bool reduceMotion)
{
    if (reduceMotion)
        return 0;
    // The vertical offset runs from +4 to −4 points with floatPhase.
    return 4.0 - 8.0 * floatPhase;
}

double OnboardingHeroBadge::ringDegrees(double ringPhase, bool reduceMotion)
{
    if (reduceMotion)
        return 10;
    // The ring turns from −10° to +10° as ringPhase runs from 0 to 1.
    return -10.0 + 20.0 * ringPhase;
}

namespace {

// The artwork is drawn in layers, each once, on a square about its centre this many
// points across, at the screen's pixels.
constexpr qreal layerSide = 132;
constexpr qreal layerScale = 1;

QImage blankLayer(qreal ratio)
{
    // At ratio 2 the layer is 264 pixels square; at ratio 1.25, ceil gives 165 rather than cutting
    // off the last pixel.
    const int pixels = int(std::ceil(layerSide * layerScale * ratio));
    QImage layer(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    return layer;
}

// A painter on a layer whose origin is the artwork's centre, in points.
void beginLayer(QPainter& painter, QImage& layer, qreal ratio)
{
    painter.begin(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(layerScale * ratio, layerScale * ratio);
    // After scaling to pixels, the origin moves to the layer's centre, so the artwork is drawn
    // about (0, 0) in points.
    painter.translate(layerSide / 2, layerSide / 2);
}

} // namespace

void OnboardingHeroBadge::drawLayers(qreal ratio) const
{
    // The ratio is stored so paintEvent can tell when the layers were drawn for another screen.
    layers_.ratio = ratio;
    QPainter painter;

    // 1. Glow: a blurred circle of the accent.
    layers_.glow = blankLayer(ratio);
    beginLayer(painter, layers_.glow, ratio);
    QRadialGradient glow(QPointF(0, 0), 60);
    glow.setColorAt(0, withAlpha(accent_, 0.12));
    glow.setColorAt(0.8, withAlpha(accent_, 0.10));
    glow.setColorAt(1, withAlpha(accent_, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(QPointF(0, 0), 60, 60);
    painter.end();

    // 2. Orbit ring: a dashed ellipse lying back by 54° (turned in the plane as drawn).
    layers_.ring = blankLayer(ratio);
    beginLayer(painter, layers_.ring, ratio);
    // Turning the ellipse 54° about the x axis and projecting it makes it look tilted back; the
    // projection is applied before the painter's own scale and centring.
    const QTransform lying = OnboardingPerspective::projection(OnboardingPerspective::rotation(1, 0, 0, 54),
                                                               QSizeF(94, 62), QPointF(0, 0), 1.0);
    painter.setTransform(lying * painter.transform());
    QPen dashed(withAlpha(sheen_, 0.32), 0.7);
    // QPen dash lengths count in pen widths, so dividing by 0.7 gives 3-point dashes and 5-point
    // gaps.
    dashed.setDashPattern({3 / 0.7, 5 / 0.7});
    painter.setPen(dashed);
    painter.setBrush(Qt::NoBrush);
    // Shrinking by half the pen width keeps the stroke inside the 94 by 62 outline.
    painter.drawEllipse(QRectF(-47 + 0.35, -31 + 0.35, 94 - 0.7, 62 - 0.7));
    painter.end();

    // 3. Disc with its shadow, 4. the page symbol with a soft glow of its own, 5. sparkle.
    layers_.disc = blankLayer(ratio);
    beginLayer(painter, layers_.disc, ratio);
    painter.setPen(Qt::NoPen);
    // The shadow is centred 8 points below the disc with radius 55. It holds 24 % accent out to 60
    // % of that radius (33 points), then fades to nothing at 55.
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
    // The symbols are rendered at the layer's pixel density, so scaling them into the layer keeps
    // them sharp.
    const qreal iconRatio = ratio * layerScale;
    const QPixmap halo = ClipboardIcon::pixmap(symbol_, withAlpha(accent_, 0.38), 37, iconRatio);
    painter.setOpacity(0.6);
    // The larger, faint halo sits centred behind the 31-point symbol drawn next.
    painter.drawPixmap(QRectF(-18.5, -18.5, 37, 37), halo, halo.rect());
    painter.setOpacity(1);
    const QPixmap icon = ClipboardIcon::pixmap(symbol_, accent_, 31, iconRatio);
    painter.drawPixmap(QRectF(-15.5, -15.5, 31, 31), icon, icon.rect());
    const QPixmap sparkle = ClipboardIcon::pixmap(QStringLiteral("sparkle"), sheen_, 11, iconRatio);
    // The sparkle is centred at (31, −25), above and to the right of the disc's centre.
    painter.drawPixmap(QRectF(31 - 5.5, -25 - 5.5, 11, 11), sparkle, sparkle.rect());
    painter.end();
}

void OnboardingHeroBadge::paintEvent(QPaintEvent*)
{
    // Each step of the motion draws the three layers, drawn once, turned and moved: no
    // gradient, dashed line or symbol is drawn again.
    const qreal ratio = devicePixelRatioF();
    // The layers are drawn on the first paint and again whenever the pixel ratio changes, for
    // example after a move to another screen.
    if (layers_.glow.isNull() || layers_.ratio != ratio)
        drawLayers(ratio);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The float offset moves the whole artwork up and down about the widget's centre.
    const QPointF centre(width() / 2.0, height() / 2.0 + floatOffset(floatPhase_, reduceMotion_));

    // The whole artwork turns about (1, 0.8, 0) with perspective 0.75.
    const QSizeF artwork(110, 110);
    const QTransform turn = OnboardingPerspective::projection(
        OnboardingPerspective::rotation(1, 0.8, 0, tiltDegrees(floatPhase_, pageFlip_, reduceMotion_)), artwork,
        QPointF(0, 0), 0.75);
    // The artwork grows from 70 % to full size during the entrance; spring overshoot past 1
    // briefly enlarges it, while the opacity stays clamped at 1.
    const double grown = 0.7 + 0.3 * entered_;
    painter.setOpacity(std::clamp(entered_, 0.0, 1.0));
    // The turn is applied first in artwork coordinates, then the entrance scale, then the move to
    // the centre.
    painter.setTransform(turn * QTransform::fromScale(grown, grown) * QTransform::fromTranslate(centre.x(), centre.y()));
    // The layers are put together flat (the ring turned in its plane), then drawn turned
    // in depth once.
    QImage& flat = layers_.together;
    // The composite buffer is reused across frames and reallocated only when the layer size
    // changes.
    if (flat.size() != layers_.glow.size())
        flat = QImage(layers_.glow.size(), QImage::Format_ARGB32_Premultiplied);
    flat.fill(Qt::transparent);
    {
        QPainter together(&flat);
        together.setRenderHint(QPainter::SmoothPixmapTransform);
        together.drawImage(0, 0, layers_.glow);
        const QPointF middle(flat.width() / 2.0, flat.height() / 2.0);
        together.translate(middle);
        // The ring layer turns about the buffer's centre in pixels, so only the ring moves in its
        // plane while the glow and disc stay fixed.
        together.rotate(ringDegrees(ringPhase_, reduceMotion_));
        together.translate(-middle);
        together.drawImage(0, 0, layers_.ring);
        together.resetTransform();
        together.drawImage(0, 0, layers_.disc);
    }
    // The pixel-sized composite is drawn into a layerSide-point square about the origin, so the
    // painter's point-based transform places and turns it.
    painter.drawImage(QRectF(-layerSide / 2, -layerSide / 2, layerSide, layerSide), flat);
}

} // namespace kelmar

#include "moc_onboarding_hero_badge.cpp"
