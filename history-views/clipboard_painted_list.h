#pragma once

#include <QListView>

#include <algorithm>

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

// A painted list whose rows keep their heights when only some roles change (selection,
// hover, a "Copied ✓" mark). QListView lays out every row again, measuring each, on any
// change of a row's data; for those roles only the changed rows are repainted.
class ClipboardPaintedListView : public QListView {
public:
    // Roles whose change leaves every row's height as it was.
    void setHeightNeutralRoles(QList<int> roles) { heightNeutralRoles_ = std::move(roles); }

protected:
    using QListView::QListView;

    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override
    {
        const bool heightsStay = !roles.isEmpty() && std::all_of(roles.begin(), roles.end(), [this](int role) {
            return heightNeutralRoles_.contains(role);
        });
        if (heightsStay)
            QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        else
            QListView::dataChanged(topLeft, bottomRight, roles);
    }

private:
    QList<int> heightNeutralRoles_;
};

} // namespace kelmar
