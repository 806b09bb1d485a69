/*
 * Draws a checkable button as a capsule track with a round knob, in colours taken from the
 * widget's palette. The constructor makes it checkable and fixed at its hint. Each paint reads the
 * checked, enabled and focus state and the layout direction afresh, so the switch keeps no state
 * of its own.
 */
#include "widgets/clipboard_switch.h"

#include "appearance/clipboard_color_alpha.h"

#include <QPainter>
#include <QStyleOptionFocusRect>

namespace kelmar {

ClipboardSwitch::ClipboardSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ClipboardSwitch::sizeHint() const
{
    return {32, 18};
}

void ClipboardSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by one pixel so the focus ring drawn on the outer edge has room: at 32×18 the track is
    // 30×16, with radius 8.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    const QPalette& colors = palette();
    const QColor text = colors.color(QPalette::WindowText);
    QColor fill = isChecked() ? colors.color(QPalette::Highlight) : withAlpha(text, 0.22);
    if (!isEnabled())
        fill = withOpacity(fill, 0.45);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    // A faint outline keeps the off track visible on light and dark surfaces alike.
    painter.setPen(QPen(withAlpha(text, 0.25), 0.75));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(track, radius, radius);

    const qreal knobSize = track.height() - 4;
    // The knob stands at the trailing end when checked: on the right in left-to-right, on the left
    // in right-to-left. Sized 16−4=12, a checked left-to-right knob starts at 31−2−12=17.
    const bool atEnd = isChecked() != (layoutDirection() == Qt::RightToLeft);
    const qreal x = atEnd ? track.right() - 2 - knobSize : track.left() + 2;
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.setBrush(isEnabled() ? QColor(Qt::white) : QColor(230, 230, 230));
    painter.drawEllipse(QRectF(x, track.top() + 2, knobSize, knobSize));

    if (hasFocus()) {
        painter.setPen(QPen(withAlpha(colors.color(QPalette::Highlight), 0.6), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius + 1, radius + 1);
    }
}

} // namespace kelmar

#include "moc_clipboard_switch.cpp"
