/*
 * Sets Tab order by layout position. It walks the container's layout depth-first through nested
 * layouts, child widgets' own layouts and scroll-area pages, collecting each control that takes
 * Tab. It then chains consecutive stops with setTabOrder. A control that is a stop is not looked
 * into, and separate windows are skipped.
 */
#include "widgets/clipboard_tab_order.h"

#include <QLayout>
#include <QList>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

namespace kelmar::ClipboardTabOrder {
namespace {

bool takesTab(const QWidget* widget)
{
    // A widget with a focus proxy is not a stop itself; the walk goes on into its layout instead.
    // Scroll bars are passed over.
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy()
           && !qobject_cast<const QScrollBar*>(widget);
}

void collectFromLayout(QLayout* layout, QList<QWidget*>& stops);

void collectFromWidget(QWidget* widget, QList<QWidget*>& stops)
{
    if (widget->isWindow())
        return;
    // A scrolling page: the controls on it.
    if (auto* scroll = qobject_cast<QScrollArea*>(widget)) {
        if (scroll->widget())
            collectFromWidget(scroll->widget(), stops);
        return;
    }
    if (takesTab(widget)) {
        stops.append(widget);
        return;
    }
    if (widget->layout())
        collectFromLayout(widget->layout(), stops);
}

void collectFromLayout(QLayout* layout, QList<QWidget*>& stops)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* widget = item->widget())
            collectFromWidget(widget, stops);
        else if (QLayout* inner = item->layout())
            collectFromLayout(inner, stops);
    }
}

} // namespace

void followLayout(QWidget* container)
{
    if (!container || !container->layout())
        return;
    QList<QWidget*> stops;
    collectFromLayout(container->layout(), stops);
    // Links each stop to the one before it, so zero or one stops change nothing.
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops.at(i - 1), stops.at(i));
}

} // namespace kelmar::ClipboardTabOrder
