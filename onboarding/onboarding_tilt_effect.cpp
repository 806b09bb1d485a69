#include "onboarding/onboarding_tilt_effect.h"

#include "appearance/clipboard_animation.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace kelmar {

OnboardingTiltEffect* OnboardingTiltEffect::attach(QWidget* widget, const QColor& accent, bool reduceMotion,
                                                   bool tiltEnabled)
{
    auto* effect = new OnboardingTiltEffect(widget, accent, reduceMotion, tiltEnabled);
    widget->setGraphicsEffect(effect);
    return effect;
}

OnboardingTiltEffect::OnboardingTiltEffect(QWidget* widget, const QColor& accent, bool reduceMotion,
                                           bool tiltEnabled)
    : widget_(widget)
{
    tilt_.accent = accent;
    tilt_.reduceMotion = reduceMotion;
    tilt_.tiltEnabled = tiltEnabled;
    tilt_.size = widget->size();
    widget->installEventFilter(this);
    // Pointer moves reach the window first and a child under the pointer second; the
    // window sees all of them, whatever the child does with its own.
    qApp->installEventFilter(this);

    spring_ = new ClipboardAnimation(this);
    spring_->jumpTo(0.0);
    spring_->endWhenHidden(widget);
    connect(spring_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        update();
    });
}

void OnboardingTiltEffect::pointerMoved(const QPointF& position)
{
    if (tilt_.pointerMoved(position))
        hoveringChanged();
    else
        update();
}

void OnboardingTiltEffect::pointerLeft()
{
    if (tilt_.pointerLeft())
        hoveringChanged();
}

ClipboardMotionCurve OnboardingTiltEffect::spring()
{
    return ClipboardMotionCurve::spring(0.32, 0.72);
}

bool OnboardingTiltEffect::isMoving() const
{
    return spring_->state() == QAbstractAnimation::Running;
}

void OnboardingTiltEffect::hoveringChanged()
{
    spring_->moveTo(tilt_.hovering ? 1.0 : 0.0, spring(), tilt_.reduceMotion);
    update();
}

bool OnboardingTiltEffect::eventFilter(QObject* watched, QEvent* event)
{
    if (!widget_)
        return false;
    if (watched == widget_ && event->type() == QEvent::Resize) {
        tilt_.size = widget_->size();
        return false;
    }
    if (event->type() == QEvent::MouseMove && watched->isWindowType()) {
        QWidget* window = widget_->window();
        if (window && window->windowHandle() == watched && widget_->isVisible()) {
            const auto* move = static_cast<QMouseEvent*>(event);
            const QPointF local = widget_->mapFromGlobal(move->globalPosition());
            if (widget_->rect().contains(local.toPoint()))
                pointerMoved(local);
            else
                pointerLeft();
        }
    } else if (event->type() == QEvent::Leave && (watched == widget_ || watched == widget_->window())) {
        if (!widget_->rect().contains(widget_->mapFromGlobal(QCursor::pos())))
            pointerLeft();
    }
    return false;
}

QRectF OnboardingTiltEffect::boundingRectFor(const QRectF& rect) const
{
    // Room for the growth and the perspective's nearer side.
    const double margin = std::max(rect.width(), rect.height()) * 0.04 + 2;
    return rect.adjusted(-margin, -margin, margin, margin);
}

QTransform OnboardingTiltEffect::fitted(const QTransform& lean, const QSizeF& size, const QRectF& room)
{
    const QRectF card(QPointF(0, 0), size);
    const QRectF placed = lean.mapRect(card);
    if (room.contains(placed) || placed.isEmpty())
        return lean;
    // The largest share of the placed card's reach from the centre, side by side, that
    // stays inside the room. The card is never drawn smaller than it is: where the room
    // is smaller than the card itself (a tall card in a scrolled page), only the lean's
    // growth is given up, so the card stays readable and takes clicks where it is drawn.
    const QPointF centre = card.center();
    double share = 1.0;
    const auto limit = [&share](double reach, double available, double own) {
        available = std::max(available, own);
        if (reach > 0 && available < reach)
            share = std::min(share, std::max(0.0, available) / reach);
    };
    limit(centre.x() - placed.left(), centre.x() - room.left(), centre.x() - card.left());
    limit(placed.right() - centre.x(), room.right() - centre.x(), card.right() - centre.x());
    limit(centre.y() - placed.top(), centre.y() - room.top(), centre.y() - card.top());
    limit(placed.bottom() - centre.y(), room.bottom() - centre.y(), card.bottom() - centre.y());
    if (share >= 1.0)
        return lean;
    QTransform shrink;
    shrink.translate(centre.x(), centre.y());
    shrink.scale(share, share);
    shrink.translate(-centre.x(), -centre.y());
    return lean * shrink;
}

QTransform OnboardingTiltEffect::transform() const
{
    const QSizeF size = tilt_.size;
    const double progress = tilt_.reduceMotion ? 0.0 : progress_;
    const QTransform lean = OnboardingTilt::leaning(
        {lastLean_.aboutHorizontal * progress, lastLean_.aboutVertical * progress},
        1.0 + (OnboardingTilt::hoverScale - 1.0) * progress, size);
    if (!widget_)
        return lean;
    // The room: what the effect may paint, cut down to what each parent shows.
    QRectF room = boundingRectFor(QRectF(QPointF(0, 0), size));
    for (const QWidget* parent = widget_->parentWidget(); parent; parent = parent->parentWidget()) {
        room &= QRectF(widget_->mapFrom(parent, QPoint(0, 0)), parent->size());
        if (parent->isWindow())
            break;
    }
    return fitted(lean, size, room);
}

void OnboardingTiltEffect::draw(QPainter* painter)
{
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    const QSizeF size = tilt_.size;
    const double width = size.width();

    if (tilt_.isActive())
        lastLean_ = tilt_.angles();
    // The border leans with the card, so the card's texts stay inside it.
    const QTransform placed = transform() * painter->worldTransform();
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setWorldTransform(placed);
    painter->drawPixmap(offset, pixmap);

    // The sheen comes and goes on the spring of the hover, as the lean and the growth do.
    const double sheenOpacity = tilt_.sheenOpacityAt(progress_);
    if (sheenOpacity > 0 && width > 0) {
        // The band: 48 % of the card wide, turned by −18°, moved with the pointer and
        // shown only where it covers the card's leading 48 %.
        const QRectF band(0, 0, width * OnboardingTilt::sheenWidthShare, size.height());
        QPainterPath mask;
        mask.addRoundedRect(band, OnboardingTilt::cornerRadius, OnboardingTilt::cornerRadius);
        painter->setClipPath(mask);
        painter->translate(tilt_.sheenOffset(progress_) + band.width() / 2, band.height() / 2);
        painter->rotate(OnboardingTilt::sheenDegrees);
        painter->translate(-band.width() / 2, -band.height() / 2);
        QLinearGradient gradient(band.topLeft(), band.topRight());
        gradient.setColorAt(0, QColor(255, 255, 255, 0));
        gradient.setColorAt(0.5, QColor(255, 255, 255, static_cast<int>(255 * sheenOpacity)));
        gradient.setColorAt(1, QColor(255, 255, 255, 0));
        painter->setCompositionMode(QPainter::CompositionMode_Screen);
        painter->fillRect(band, gradient);
    }
    painter->restore();

    if (tilt_.currentBorderOpacity() > 0 && width > 0) {
        QColor border = tilt_.accent;
        border.setAlphaF(static_cast<float>(tilt_.currentBorderOpacity()));
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setWorldTransform(placed);
        painter->setPen(QPen(border, OnboardingTilt::borderWidth));
        painter->setBrush(Qt::NoBrush);
        const double inset = OnboardingTilt::borderWidth / 2;
        painter->drawRoundedRect(QRectF(QPointF(0, 0), size).adjusted(inset, inset, -inset, -inset),
                                 OnboardingTilt::cornerRadius, OnboardingTilt::cornerRadius);
        painter->restore();
    }
}

} // namespace kelmar

#include "moc_onboarding_tilt_effect.cpp"
