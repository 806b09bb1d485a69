#pragma once

#include <QListView>

namespace kelmar {

// Sets up a list whose delegate paints every row and whose owner handles the pointer:
// no selection or editing of Qt's own, no keyboard focus (the window's shortcuts and the
// search field keep the keys), smooth scrolling, rows of their own heights, and the
// background of the surface it lies on.
inline void preparePaintedList(QListView* view)
{
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setFocusPolicy(Qt::NoFocus);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setFrameShape(QFrame::NoFrame);
    view->setUniformItemSizes(false);
    view->setMouseTracking(true);
    view->setAutoFillBackground(false);
    view->viewport()->setAutoFillBackground(false);
}

} // namespace kelmar
