/*
 * Paints the detail pane's content frame: a rounded shape, filled faintly, with the ambient glow
 * clipped inside it when the stored mode asks for it, an inset gradient border and, while any
 * descendant holds the keyboard focus, the focus ring on top. The soft shadow is not painted here;
 * the widget beneath calls paintShadow, which uses geometry(), so the shadow is drawn in that
 * widget's coordinates and outside the frame's own rectangle.
 */
#include "history-views/clipboard_detail_content_frame.h"

#include "appearance/clipboard_ambient_glow.h"
#include "appearance/clipboard_appearance_environment.h"
#include "appearance/clipboard_color_alpha.h"
#include "appearance/clipboard_focus_ring.h"
#include "appearance/clipboard_soft_shadow.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace kelmar {

ClipboardDetailContentFrame::ClipboardDetailContentFrame(QWidget* parent) : QWidget(parent)
{
    setContentsMargins(contentInset, contentInset, contentInset, contentInset);
    // Its text (or image) draws no frame of its own: the frame shows when it has the keys.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* before, QWidget* now) {
        // Repaints only when focus enters or leaves one of the frame's descendants, so the focus
        // ring appears and goes; focus moves elsewhere in the application cause no repaint.
        if ((before && isAncestorOf(before)) || (now && isAncestorOf(now)))
            update();
    });
}

void ClipboardDetailContentFrame::paintShadow(QPainter& painter) const
{
    const QColor accent = ClipboardAppearanceEnvironment::valuesFor(this).accentColor;
    // geometry() is in the parent's coordinates, so the pane that calls this can paint the shadow
    // around the frame with no mapping.
    paintClipboardSoftShadow(painter, QRectF(geometry()), cornerRadius, withAlpha(accent, 0.07), 18, QPointF(0, 3));
}

void ClipboardDetailContentFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto environment = ClipboardAppearanceEnvironment::valuesFor(this);
    const QRectF area = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(area, cornerRadius, cornerRadius);
    // The glow is clipped to the rounded shape so it does not spill past the corners; save and
    // restore keep that clip off the fill, the border and the ring.
    if (ClipboardAmbientGlow::drawsForStoredMode()) {
        painter.save();
        painter.setClipPath(shape);
        ClipboardAmbientGlow::paint(painter, area, environment.accentColor, environment.sheen, layoutDirection(), 0.35,
                                    0.25);
        painter.restore();
    }
    painter.fillPath(shape, withAlpha(palette().color(QPalette::WindowText), 0.025));

    // The border inside the shape, its colour running from the leading top corner.
    constexpr qreal lineWidth = 0.75;
    // Insetting by half the pen width keeps the whole 0.75 px stroke inside rect(), and the radius
    // shrinks by the same amount so the border follows the fill's curve.
    const QRectF line = area.adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    // The diagonal flips in right-to-left layouts, so the strong accent end always sits at the
    // leading top corner.
    QLinearGradient gradient(rightToLeft ? area.topRight() : area.topLeft(),
                             rightToLeft ? area.bottomLeft() : area.bottomRight());
    gradient.setColorAt(0, withOpacity(environment.accentColor, 0.5));
    gradient.setColorAt(0.5, withOpacity(environment.sheen, 0.12));
    gradient.setColorAt(1, withOpacity(environment.accentColor, 0.22));
    painter.setPen(QPen(QBrush(gradient), lineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(line, cornerRadius - lineWidth / 2, cornerRadius - lineWidth / 2);
    // The ring is painted last, over the border.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        paintClipboardFocusRing(painter, *this, area, cornerRadius);
}

} // namespace kelmar
