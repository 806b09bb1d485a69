/*
 * Shows, in a fixed square widget, either the source application's icon or the record's kind
 * symbol. The static paint() does the drawing, so list delegates can draw the same square without
 * a widget. paintEvent calls it with this widget's colour and pixel ratio.
 */
#include "history-views/clipboard_source_icon.h"

#include "appearance/clipboard_icon.h"
#include "history-views/clipboard_source_icons.h"
#include "history-views/clipboard_text_colors.h"

#include <QPainter>

#include <cmath>

namespace kelmar {

ClipboardSourceIcon::ClipboardSourceIcon(const ClipboardRecord& item, int size, QWidget* parent)
    : QWidget(parent), item_(item), size_(size)
{
    setFixedSize(size, size);
    // The name is left empty because the row speaks for the source, and a second name would be
    // read twice.
    setAccessibleName(QString()); // the row names the source itself
}

void ClipboardSourceIcon::setItem(const ClipboardRecord& item)
{
    item_ = item;
    // The square repaints at once for the new record.
    update();
}

QColor ClipboardSourceIcon::symbolColor(const QWidget* widget)
{
    // WindowText is taken at 55 % alpha and then passed through readableSymbol, which keeps the
    // symbol readable over its backgrounds.
    return readableSymbol(widget, withAlpha(widget->palette().color(QPalette::WindowText), 0.55));
}

bool ClipboardSourceIcon::showsApplicationIcon() const
{
    return ClipboardSourceIcons::iconFor(item_.sourceApp).has_value();
}

void ClipboardSourceIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, rect(), item_, symbolColor(this), devicePixelRatioF());
}

void ClipboardSourceIcon::paint(QPainter& painter, const QRect& area, const ClipboardRecord& item,
                                const QColor& symbolColor, qreal pixelRatio)
{
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (const auto found = ClipboardSourceIcons::iconFor(item.sourceApp)) {
        found->paint(&painter, area, Qt::AlignCenter);
        // restore is called before the early return, so the painter's hints do not leak to the
        // caller.
        painter.restore();
        return;
    }
    // The kind symbol, drawn at the font size's height: side * 0.55 points.
    const int side = std::max(1, static_cast<int>(std::lround(symbolPointSize(area.width()))));
    const QPixmap symbol = ClipboardIcon::pixmap(icon(item.kind), symbolColor, side, pixelRatio);
    // The symbol is centred with fractional offsets. For 24 and 13, the offset is 5.5 on each
    // axis.
    painter.drawPixmap(QPointF(area.left() + (area.width() - side) / 2.0, area.top() + (area.height() - side) / 2.0),
                       symbol);
    painter.restore();
}

} // namespace kelmar

#include "moc_clipboard_source_icon.cpp"
