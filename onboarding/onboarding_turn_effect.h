#pragma once

#include "onboarding/onboarding_perspective.h"

#include <QGraphicsEffect>
#include <QPointF>

namespace kelmar {

// Paints a widget turned in depth by a fixed rotation about its centre (perspective 1)
// and moved by an offset: the leaning mock cards and the hanging popover of the
// guide's previews.
class OnboardingTurnEffect final : public QGraphicsEffect {
    Q_OBJECT

public:
    static OnboardingTurnEffect* attach(QWidget* widget, const OnboardingPerspective::Rotation& turn,
                                        QPointF offset = {});

protected:
    QRectF boundingRectFor(const QRectF& rect) const override;
    void draw(QPainter* painter) override;

private:
    OnboardingTurnEffect(const OnboardingPerspective::Rotation& turn, QPointF offset, QObject* parent);

    OnboardingPerspective::Rotation turn_;
    QPointF offset_;
};

} // namespace kelmar
