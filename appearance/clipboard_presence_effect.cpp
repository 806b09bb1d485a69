#include "appearance/clipboard_presence_effect.h"

#include "appearance/clipboard_animation.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kelmar {

ClipboardPresenceEffect::ClipboardPresenceEffect(const Absent& absent, QObject* parent)
    : QGraphicsEffect(parent), absent_(absent)
{
}

ClipboardPresenceEffect* ClipboardPresenceEffect::on(const QWidget* widget)
{
    return widget ? qobject_cast<ClipboardPresenceEffect*>(widget->graphicsEffect()) : nullptr;
}

ClipboardPresenceEffect* ClipboardPresenceEffect::enter(QWidget* widget, const Absent& absent,
                                                        const ClipboardMotionCurve& curve, bool reduceMotion)
{
    ClipboardPresenceEffect* effect = on(widget);
    const bool still = !widget || reduceMotion || !widget->isVisible() || curve.milliseconds() <= 0
                       || (widget->graphicsEffect() && !effect);
    if (still) {
        if (effect)
            widget->setGraphicsEffect(nullptr);
        return nullptr;
    }
    // A widget leaving turns back from where it is.
    const double from = effect ? effect->presence() : 0.0;
    if (!effect) {
        effect = new ClipboardPresenceEffect(absent, widget);
        widget->setGraphicsEffect(effect);
    }
    effect->absent_ = absent;
    QPointer<QWidget> target = widget;
    effect->run(widget, from, 1.0, curve, [target, effect] {
        if (target && on(target) == effect)
            target->setGraphicsEffect(nullptr);
    });
    return effect;
}

ClipboardPresenceEffect* ClipboardPresenceEffect::leave(QWidget* widget, const Absent& absent,
                                                        const ClipboardMotionCurve& curve, bool reduceMotion,
                                                        std::function<void()> gone)
{
    ClipboardPresenceEffect* effect = on(widget);
    const bool still = !widget || reduceMotion || !widget->isVisible() || curve.milliseconds() <= 0
                       || (widget->graphicsEffect() && !effect);
    if (still) {
        if (gone)
            gone();
        return nullptr;
    }
    const double from = effect ? effect->presence() : 1.0;
    if (!effect) {
        effect = new ClipboardPresenceEffect(absent, widget);
        widget->setGraphicsEffect(effect);
    }
    effect->absent_ = absent;
    effect->run(widget, from, 0.0, curve, std::move(gone));
    return effect;
}

void ClipboardPresenceEffect::run(QWidget* widget, double from, double to, const ClipboardMotionCurve& curve,
                                  std::function<void()> done)
{
    if (!animation_) {
        animation_ = new ClipboardAnimation(this);
        animation_->endWhenHidden(widget);
        connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            setPresence(value.toDouble());
            // Ended at once (the widget was hidden): as done as a move that ran out.
            if (animation_->state() != QAbstractAnimation::Running && value == animation_->endValue() && done_) {
                QPointer<QWidget> target = qobject_cast<QWidget*>(parent());
                QMetaObject::invokeMethod(target ? static_cast<QObject*>(target) : this, std::exchange(done_, {}),
                                          Qt::QueuedConnection);
            }
        });
        connect(animation_, &QAbstractAnimation::finished, this, [this] {
            if (!done_)
                return;
            QPointer<QWidget> target = qobject_cast<QWidget*>(parent());
            QMetaObject::invokeMethod(target ? static_cast<QObject*>(target) : this, std::exchange(done_, {}),
                                      Qt::QueuedConnection);
        });
    }
    // What was to follow a move turned back no longer applies.
    done_ = {};
    animation_->jumpTo(from);
    done_ = std::move(done);
    if (from == to) {
        QMetaObject::invokeMethod(parent() ? parent() : this, std::exchange(done_, {}), Qt::QueuedConnection);
        return;
    }
    animation_->moveTo(to, curve, false);
}

void ClipboardPresenceEffect::setPresence(double presence)
{
    if (presence_ == presence)
        return;
    presence_ = presence;
    update();
}

bool ClipboardPresenceEffect::isMoving() const
{
    return animation_ && animation_->state() == QAbstractAnimation::Running;
}

double ClipboardPresenceEffect::opacityAt(double presence) const
{
    return std::clamp(absent_.opacity + (1 - absent_.opacity) * presence, 0.0, 1.0);
}

QTransform ClipboardPresenceEffect::transformAt(double presence, const QRectF& rect) const
{
    const double scale = absent_.scale + (1 - absent_.scale) * presence;
    const QPointF shift = absent_.offset * (1 - presence);
    const QPointF centre = rect.center();
    QTransform transform;
    transform.translate(centre.x() + shift.x(), centre.y() + shift.y());
    transform.scale(scale, scale);
    transform.translate(-centre.x(), -centre.y());
    return transform;
}

QRectF ClipboardPresenceEffect::boundingRectFor(const QRectF& rect) const
{
    // Room for the move and for a spring that grows a little past full size.
    const double grow = 0.05 * std::max(rect.width(), rect.height());
    const double across = std::abs(absent_.offset.x()) + grow;
    const double down = std::abs(absent_.offset.y()) + grow;
    return rect.adjusted(-across, -down, across, down);
}

void ClipboardPresenceEffect::draw(QPainter* painter)
{
    // Always through the picture, even fully there (the first frame of a leave, a spring
    // passing 1). WORKAROUND(Qt 6.4): drawSource() paints the widget straight into the
    // window without handing the effect's painter down, so a widget inside that carries an
    // effect of its own (the guide's cards, a list's empty state, a section inside a modal
    // card) begins a second painter on the window's device, which fails and loses that
    // widget's frame. The picture is painted by a painter of its own, which nested effects
    // share.
    const double opacity = opacityAt(presence_);
    if (opacity <= 0)
        return;
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setOpacity(painter->opacity() * opacity);
    painter->setTransform(transformAt(presence_, sourceBoundingRect(Qt::LogicalCoordinates)), true);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

} // namespace kelmar

#include "moc_clipboard_presence_effect.cpp"
