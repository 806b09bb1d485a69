/*
 * Draws a row's preview as the lines previewLines() gives for the widget's current width and font.
 * A resize to a new width or a font change runs layOut(), which stores the lines and the width
 * they were made for, and asks the layout for a new height only when the number of lines changes.
 * sizeHint() reads only that stored count, so asking for a hint never lays the text out.
 */
#include "history-views/clipboard_preview_text.h"

#include "history-views/clipboard_preview_lines.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

namespace kelmar {

ClipboardPreviewText::ClipboardPreviewText(const QString& text, QWidget* parent) : QWidget(parent), text_(text)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QSize ClipboardPreviewText::sizeHint() const
{
    // lineCount() is at least 1, so an empty preview, or one not laid out yet, still asks for one
    // line's height: for example, a line spacing of 16 and two lines give 16 * 2 + 2 = 34 pixels.
    return QSize(0, fontMetrics().lineSpacing() * lineCount() + 2);
}

QSize ClipboardPreviewText::minimumSizeHint() const
{
    return sizeHint();
}

void ClipboardPreviewText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const Qt::Alignment alignment = QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading | Qt::AlignTop);
    painter.drawText(rect(), static_cast<int>(alignment), shownText());
}

void ClipboardPreviewText::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (width() != laidOutWidth_)
        layOut();
}

void ClipboardPreviewText::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        laidOutWidth_ = -1;
        layOut();
    }
}

void ClipboardPreviewText::layOut()
{
    const int previousCount = lineCount();
    laidOutWidth_ = width();
    lines_ = previewLines(text_, font(), width());
    // One line or two: the row grows with the text instead of squeezing the lines.
    if (lineCount() != previousCount)
        updateGeometry();
    update();
}

} // namespace kelmar

#include "moc_clipboard_preview_text.cpp"
