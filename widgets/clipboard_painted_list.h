#pragma once

#include "appearance/clipboard_focus_ring.h"

#include <QAccessible>
#include <QHash>
#include <QListView>

#include <algorithm>

class QPainter;

namespace kelmar {

class ClipboardListMotion;

// Sets up a list whose delegate paints every row and whose owner handles the pointer:
// no selection or editing of Qt's own, no keyboard focus (the window's shortcuts and the
// search field keep the keys), smooth scrolling, rows of their own heights, and the
// background of the surface it lies on. A ClipboardPaintedListView that takes the
// keyboard turns the focus on again (setKeyboardRows).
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
//
// With setKeyboardRows(true) the list is also a list for the keyboard and for screen
// readers. Its rows are the model's selectable rows (records); the others (section
// titles, gaps) are passed over. Tab reaches the list, which keeps a current row: Up,
// Down, Home, End, Page Up and Page Down move it, Return (and Space, where set)
// activates it (as a click does), Delete removes it, Ctrl+P pins it, and the context-menu key or Shift+F10 opens
// its actions. Through the accessibility bus each row is a list item named by
// Qt::AccessibleTextRole and described by Qt::AccessibleDescriptionRole, whose "Press"
// action activates it and "ShowMenu" opens its actions; a non-record row that holds a
// widget (a section header with its buttons) is there as that widget.
class ClipboardPaintedListView : public QListView {
public:
    ~ClipboardPaintedListView() override;

    void setModel(QAbstractItemModel* model) override;

    // Roles whose change leaves every row's height as it was.
    void setHeightNeutralRoles(QList<int> roles) { heightNeutralRoles_ = std::move(roles); }
    // How far a row's painting reaches outside its rectangle (a glow): a changed row is
    // repainted with that much room above and below.
    void setRowPaintOverflow(int pixels) { rowPaintOverflow_ = pixels; }
    int rowPaintOverflow() const { return rowPaintOverflow_; }

    void setKeyboardRows(bool on);
    bool hasKeyboardRows() const { return keyboardRows_; }
    // Space activates the current row as Return does (lists whose keys are not typed
    // into a search field).
    void setSpaceActivates(bool on) { spaceActivates_ = on; }

    // A row a person can land on.
    bool isItemRow(int row) const;
    // The item rows and the widgets of the other rows, in list order, as screen readers
    // see them: each is a model row (the widget's row for a widget).
    QList<int> accessibleRows() const;
    // What a row does, for the keyboard and for screen readers.
    void activateRow(const QModelIndex& index) { rowActivated(index); }
    void openRowMenu(const QModelIndex& index);
    // Whether the row is the list's chosen one (its "selected" state).
    virtual bool isRowSelected(const QModelIndex& index) const { return index == currentIndex(); }
    // What a row's "Press" and "ShowMenu" actions do, as a screen reader says it.
    virtual QString pressActionDescription(const QModelIndex& index) const;
    virtual QString menuActionDescription(const QModelIndex& index) const;

    // The accessible of a row, made once per row and kept while the rows stay as they are.
    QAccessibleInterface* rowAccessible(int row) const;

    // While the motion moves, the rows (and the widgets of rows) are drawn where it puts
    // them and the rows that went fade out; at rest the list paints as any list does.
    void setMotion(ClipboardListMotion* motion);
    ClipboardListMotion* motion() const { return motion_; }

protected:
    using QListView::QListView;

    // What the keys ask of a row; the list changes nothing itself.
    virtual void rowActivated(const QModelIndex&) {}
    virtual void rowRemoveRequested(const QModelIndex&) {}
    virtual void rowPinToggleRequested(const QModelIndex&) {}
    virtual void rowMenuRequested(const QModelIndex&, const QPoint&) {}
    // The user moved the current row (by key or by reaching the list); not called when
    // the program sets it.
    virtual void currentRowChosen(const QModelIndex&) {}

    // Makes a row current for the user's sake: it scrolls into view and is announced.
    void chooseCurrentRow(const QModelIndex& index);
    // Makes a row current without telling currentRowChosen (the program follows a
    // selection made elsewhere).
    void followCurrentRow(const QModelIndex& index);

    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void reset() override;
    void paintEvent(QPaintEvent* event) override;

    // Whether the keyboard focus is on a widget inside the list (a row's widget): the keys
    // then belong to it, not to the current row.
    bool focusIsInsideARow() const;

private:
    // The item row at or after (step 1) or at or before (step -1) a row; -1 when none.
    int itemRowFrom(int row, int step) const;
    // The item row about one page above or below the current one.
    int itemRowAPageAway(int step) const;
    void forgetRowAccessibles() const;
    void announceCurrentRow();
    // Tells screen readers that the rows' selected and focused states changed.
    void announceRowStates(const QModelIndex& current, const QModelIndex& previous);
    // Paints the rows where the motion puts them.
    void paintMovingRows();
    // Puts the widgets of rows where the motion puts their rows (back in place at rest).
    void placeRowWidgets();

    QList<int> heightNeutralRoles_;
    bool keyboardRows_ = false;
    bool spaceActivates_ = false;
    bool choosing_ = false;
    int rowBeforeReset_ = -1;
    mutable QHash<int, QAccessible::Id> rowAccessibles_;
    ClipboardListMotion* motion_ = nullptr;
    bool rowWidgetsMoved_ = false;
    int rowPaintOverflow_ = 0;
};

} // namespace kelmar
