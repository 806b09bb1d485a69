/*
 * Paints the pieces the backup screen's lists share: a faint rounded card, push buttons drawn from
 * a Button's title or symbol, and right-to-left placement of rectangles within a row. A caller
 * sizes a button with buttonWidth, places its left-to-right rectangle with placed, then hands it
 * to paintButton, which saves and restores the painter's state itself.
 */
#include "drive-views/clipboard_backup_card_painter.h"

#include "appearance/clipboard_icon.h"
#include "widgets/clipboard_settings_style.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace kelmar::ClipboardBackupCardPainter {

namespace {
constexpr int cardSymbolSize = 14;
constexpr int buttonSidePadding = 10;
} // namespace

int buttonWidth(const Button& button, const QFont& font)
{
    // A symbol-only button is buttonHeight plus 4 wide, so 28 points for the 24-point height.
    if (button.title.isEmpty())
        return buttonHeight + 4;
    // A title measuring 40 points gives a 60-point button: the padding goes on both sides.
    return QFontMetrics(font).horizontalAdvance(button.title) + 2 * buttonSidePadding;
}

QColor secondaryText(const QPalette& palette)
{
    QColor color = palette.color(QPalette::Text);
    color.setAlphaF(ClipboardSettingsStyle::secondaryAlpha);
    return color;
}

QColor destructiveColor(const QPalette& palette)
{
    // A red that keeps its contrast on light and dark surfaces.
    return palette.color(QPalette::Base).lightness() < 128 ? QColor(0xFF, 0x6B, 0x6B) : QColor(0xC4, 0x1E, 0x1E);
}

void paintCard(QPainter& painter, const QRect& card, const QPalette& palette)
{
    QColor fill = palette.color(QPalette::Text);
    fill.setAlphaF(0.04);
    QPainterPath path;
    path.addRoundedRect(QRectF(card), 8, 8);
    painter.fillPath(path, fill);
}

void paintButton(QPainter& painter, const QRect& area, const Button& button, const QPalette& palette, const QFont& font,
                 bool hovered)
{
    painter.save();
    const QPalette::ColorGroup group = button.enabled ? QPalette::Active : QPalette::Disabled;
    QColor fill = palette.color(group, QPalette::Button);
    // A dark fill gets lighter and a light one darker, so hover shows in both themes; a disabled
    // button never changes.
    if (hovered && button.enabled)
        fill = fill.lightness() < 128 ? fill.lighter(125) : fill.darker(106);
    QColor border = palette.color(group, QPalette::Text);
    border.setAlphaF(0.18);
    QPainterPath path;
    // The half-pixel inset puts the antialiased one-pixel border on whole pixels.
    path.addRoundedRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, fill);
    painter.setPen(border);
    painter.drawPath(path);
    QColor text = button.destructive ? destructiveColor(palette) : palette.color(group, QPalette::ButtonText);
    if (!button.enabled)
        text.setAlphaF(0.45);
    if (button.title.isEmpty()) {
        const QRect symbol(area.center().x() - cardSymbolSize / 2 + 1, area.center().y() - cardSymbolSize / 2 + 1,
                           cardSymbolSize, cardSymbolSize);
        painter.drawPixmap(symbol, ClipboardIcon::pixmap(button.symbol, text, cardSymbolSize, painter.device()->devicePixelRatioF()));
    } else {
        painter.setFont(font);
        painter.setPen(text);
        painter.drawText(area, Qt::AlignCenter, button.title);
    }
    painter.restore();
}

QRect placed(const QRect& logical, const QRect& row, Qt::LayoutDirection direction)
{
    if (direction != Qt::RightToLeft)
        return logical.translated(row.topLeft());
    // Mirrors across the row: a logical rectangle spanning x 0 to 19, in a row whose right edge is
    // 699, lands at 680 to 699.
    return QRect(row.right() - logical.right(), row.top() + logical.top(), logical.width(), logical.height());
}

} // namespace kelmar::ClipboardBackupCardPainter
