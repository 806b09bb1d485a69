/*
 * Paints the rounded card behind rows, either as a widget of its own or into any painter through
 * the static paint, which rows call directly. colorsFor reads the card and border colours from the
 * appearance environment and falls back to faint defaults when the surface gives none. paint hands
 * the drawing to paintClipboardCached under a key built from both colours in hex, so the cached
 * drawing is told apart only by its colours.
 */
#include "appearance/clipboard_card_style.h"

#include "appearance/clipboard_appearance_environment.h"
#include "appearance/clipboard_paint_cache.h"

#include <QPainter>
#include <QPainterPath>

namespace kelmar {
namespace {

void drawCard(QPainter& painter, const QRectF& area, const ClipboardCardStyle::Colors& colors)
{
    constexpr qreal radius = 9;
    constexpr qreal line = 0.5;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.fill);
    painter.drawRoundedRect(area, radius, radius);
    // The edge lies inside the shape.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colors.border, line));
    // The edge is inset by half its 0.5 line so the whole stroke stays on the fill. The radius
    // shrinks by the same amount so the edge follows the fill's curve.
    const QRectF inner = area.adjusted(line / 2, line / 2, -line / 2, -line / 2);
    painter.drawRoundedRect(inner, radius - line / 2, radius - line / 2);
    painter.restore();
}

} // namespace

ClipboardCardStyle::ClipboardCardStyle(QWidget* parent) : QWidget(parent)
{
    // No style-sheet background is drawn under the card that paintEvent paints.
    setAttribute(Qt::WA_StyledBackground, false);
}

ClipboardCardStyle::Colors ClipboardCardStyle::colorsFor(const QWidget* widget)
{
    const auto environment = ClipboardAppearanceEnvironment::valuesFor(widget);
    QColor faintFill = environment.foreground;
    faintFill.setAlphaF(0.06f);
    QColor faintBorder(Qt::white);
    faintBorder.setAlphaF(0.08f);
    return {environment.cardColor.value_or(faintFill), environment.borderColor.value_or(faintBorder)};
}

void ClipboardCardStyle::paint(QPainter& painter, const QRectF& area, const Colors& colors)
{
    // Rows paint their cards at every frame of a scroll or a motion.
    paintClipboardCached(painter, area,
                         QStringLiteral("kelmar-card:%1:%2").arg(colors.fill.rgba(), 0, 16).arg(colors.border.rgba(), 0, 16),
                         [&colors](QPainter& onto, const QRectF& place) { drawCard(onto, place, colors); });
}

void ClipboardCardStyle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, rect(), colorsFor(this));
}

} // namespace kelmar

#include "moc_clipboard_card_style.cpp"
