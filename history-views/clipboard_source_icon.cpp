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
    setAccessibleName(QString()); // the row names the source itself
}

void ClipboardSourceIcon::setItem(const ClipboardRecord& item)
{
    item_ = item;
    update();
}

bool ClipboardSourceIcon::showsApplicationIcon() const
{
    return ClipboardSourceIcons::iconFor(item_.sourceApp).has_value();
}

void ClipboardSourceIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (const auto found = ClipboardSourceIcons::iconFor(item_.sourceApp)) {
        found->paint(&painter, rect(), Qt::AlignCenter);
        return;
    }
    // The kind symbol, drawn at the font size's height: side * 0.55 points.
    const int side = std::max(1, static_cast<int>(std::lround(symbolPointSize(size_))));
    const QColor secondary = readableSymbol(this, withAlpha(palette().color(QPalette::WindowText), 0.55));
    const QPixmap symbol = ClipboardIcon::pixmap(icon(item_.kind), secondary, side, devicePixelRatioF());
    painter.drawPixmap(QPointF((width() - side) / 2.0, (height() - side) / 2.0), symbol);
}

} // namespace kelmar
