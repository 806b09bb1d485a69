/*
 * Draws a widget's painting through a fixed perspective turn and then a fixed offset. attach
 * creates the effect with the widget as its QObject parent and installs it. boundingRectFor widens
 * the area the effect may paint so the turned, moved image is not clipped. draw takes the source
 * pixmap and paints it through the projection about the source's centre, with the painter's own
 * transform applied last.
 */
#include "onboarding/onboarding_turn_effect.h"

#include <QPainter>
#include <QWidget>

namespace kelmar {

OnboardingTurnEffect* OnboardingTurnEffect::attach(QWidget* widget, const OnboardingPerspective::Rotation& turn,
                                                   QPointF offset)
{
    auto* effect = new OnboardingTurnEffect(turn, offset, widget);
    widget->setGraphicsEffect(effect);
    return effect;
}

OnboardingTurnEffect::OnboardingTurnEffect(const OnboardingPerspective::Rotation& turn, QPointF offset,
                                           QObject* parent)
    : QGraphicsEffect(parent), turn_(turn), offset_(offset)
{
}

QRectF OnboardingTurnEffect::boundingRectFor(const QRectF& rect) const
{
    // The room is 8 % of the longer side plus the offset's two sizes. A 200×100 widget moved by
    // (4, −6) gets 16 + 4 + 6 = 26 on every side.
    const double margin = std::max(rect.width(), rect.height()) * 0.08 + std::abs(offset_.x()) + std::abs(offset_.y());
    return rect.adjusted(-margin, -margin, margin, margin);
}

void OnboardingTurnEffect::draw(QPainter* painter)
{
    QPoint origin;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &origin, QGraphicsEffect::NoPad);
    const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
    // Multiplied in this order, the turn is applied first and the offset then moves the turned
    // image.
    const QTransform turned = OnboardingPerspective::projection(turn_, bounds.size(), bounds.center(), 1.0) *
                              QTransform::fromTranslate(offset_.x(), offset_.y());
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Putting the effect's transform before the painter's keeps the turn in the widget's own
    // coordinates, about its centre.
    painter->setWorldTransform(turned * painter->worldTransform());
    painter->drawPixmap(origin, pixmap);
    painter->restore();
}

} // namespace kelmar

#include "moc_onboarding_turn_effect.cpp"
