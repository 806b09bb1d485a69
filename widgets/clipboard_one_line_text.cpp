/*
 * Fits one line of text into a box: shown() elides it at its end by the font's metrics, and draw()
 * paints the elided text set by the interface's direction but laid out in the direction the text
 * itself reads.
 */
#include "widgets/clipboard_one_line_text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <QTextOption>

namespace kelmar::ClipboardOneLineText {

QString shown(const QFontMetrics& metrics, const QString& text, int width)
{
    // Cut at the end in either direction: Qt elides in the text's own order.
    return metrics.elidedText(text, Qt::ElideRight, width);
}

void draw(QPainter& painter, const QRect& box, const QString& text, Qt::LayoutDirection interfaceDirection)
{
    const QString shown = ClipboardOneLineText::shown(painter.fontMetrics(), text, box.width());
    // AlignAbsolute keeps Qt from mirroring the left or right flag again in a right-to-left
    // layout, since that flag is already chosen from interfaceDirection.
    QTextOption option(Qt::AlignAbsolute | Qt::AlignVCenter
                       | (interfaceDirection == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
    option.setWrapMode(QTextOption::NoWrap);
    // The direction is taken from the elided string, so its "…" lands after the text's last
    // letter.
    option.setTextDirection(shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    painter.drawText(QRectF(box), shown, option);
}

} // namespace kelmar::ClipboardOneLineText
