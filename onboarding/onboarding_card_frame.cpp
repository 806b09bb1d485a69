/*
 * Paints a rounded card from a Look copied at construction: an optional soft shadow, then the
 * fill, an optional diagonal sheen and an inside border. When there is a shadow, the constructor
 * widens the widget's contents margins. paintEvent then draws the card into contentsRect, so the
 * shadow falls in those margins. Child widgets are laid out in the same contents rect, above the
 * painted card.
 */
#include "onboarding/onboarding_card_frame.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kelmar {

OnboardingCardFrame::OnboardingCardFrame(const Look& look, QWidget* parent) : QWidget(parent), look_(look)
{
    // A translucent background keeps the corners and the shadow margins see-through instead of
    // filled.
    setAttribute(Qt::WA_TranslucentBackground);
    if (look_.shadow.isValid()) {
        // With the default radius 15 and offset 7, blur is 15 and the margins are 7, 5, 7 and 7 +
        // 7 = 14; the bottom margin also takes the downward offset.
        const int blur = static_cast<int>(std::ceil(look_.shadowRadius));
        // The shadow is painted inside the widget's own area, beneath the card.
        setContentsMargins(blur / 2, blur / 3, blur / 2, blur / 2 + static_cast<int>(look_.shadowOffsetY));
    }
}

void OnboardingCardFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the antialiased edge inside the widget instead of clipped at its
    // boundary.
    const QRectF card = QRectF(contentsRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = look_.cornerRadius;

    if (look_.shadow.isValid()) {
        // A soft shadow: rings of falling opacity around the card moved down.
        const int steps = 6;
        const QRectF below = card.translated(0, look_.shadowOffsetY);
        // Only around the card: its translucent face must not show the shadow through.
        QPainterPath outside;
        outside.addRect(QRectF(rect()));
        QPainterPath face;
        face.addRoundedRect(card, radius, radius);
        painter.save();
        painter.setClipPath(outside.subtracted(face));
        for (int step = steps; step >= 1; --step) {
            // With radius 15, step 6 spreads 7.5 points and step 1 spreads 1.25. The rings are
            // drawn largest first, so their translucent layers pile up toward the card.
            const double spread = look_.shadowRadius * step / steps * 0.5;
            QColor ring = look_.shadow;
            // Each ring gets a sixth of the shadow's alpha; where all six overlap, the full shadow
            // colour builds up.
            ring.setAlphaF(static_cast<float>(look_.shadow.alphaF() / steps));
            painter.setPen(Qt::NoPen);
            painter.setBrush(ring);
            painter.drawRoundedRect(below.adjusted(-spread, -spread, spread, spread), radius + spread,
                                    radius + spread);
        }
        painter.restore();
    }

    QPainterPath shape;
    shape.addRoundedRect(card, radius, radius);
    painter.fillPath(shape, look_.fill);
    if (look_.sheen) {
        QLinearGradient gradient(card.topLeft(), card.bottomRight());
        // In right-to-left layouts the gradient is mirrored, so the sheen still starts at the
        // top-leading corner.
        if (layoutDirection() == Qt::RightToLeft)
            gradient = QLinearGradient(card.topRight(), card.bottomLeft());
        gradient.setColorAt(0, QColor(255, 255, 255, 36));
        gradient.setColorAt(1, QColor(255, 255, 255, 0));
        painter.fillPath(shape, gradient);
    }
    if (look_.border.isValid() && look_.borderWidth > 0) {
        // Insetting by half the pen width keeps the whole stroke inside the card; the radius
        // shrinks by the same amount so the corners stay concentric.
        const double inset = look_.borderWidth / 2;
        QPen pen(look_.border, look_.borderWidth);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(card.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
    }
}

} // namespace kelmar

#include "moc_onboarding_card_frame.cpp"
