/*
 * Implements a QListView whose rows a delegate paints and which, with keyboard rows on, is stepped
 * through by key and shown to screen readers. Key handling and moveCursor both walk through
 * itemRowFrom, which passes over rows the model does not flag selectable. chooseCurrentRow raises
 * choosing_ around setting the current index, so currentChanged can tell the user's moves from the
 * program's followCurrentRow. Row accessibles are cached by row number in rowAccessibles_ and
 * dropped on every insert, removal or reset. While an attached ClipboardListMotion moves, painting
 * and row widgets follow its looks, and its stepped signal drives each repaint.
 */
#include "widgets/clipboard_painted_list.h"

#include "translations/clipboard_l10n.h"
#include "widgets/clipboard_list_motion.h"
#include "widgets/clipboard_painted_list_accessible.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <cmath>

namespace kelmar {

// The row accessibles were made with a pointer to this view, so they are deleted here along with
// it.
ClipboardPaintedListView::~ClipboardPaintedListView()
{
    forgetRowAccessibles();
}

void ClipboardPaintedListView::setMotion(ClipboardListMotion* motion)
{
    // Only one motion drives the view: the previous motion's connections to this view are cut, so
    // it no longer repaints it.
    if (motion_)
        disconnect(motion_, nullptr, this, nullptr);
    motion_ = motion;
    // Each frame moves the row widgets first and then repaints, so painted rows and widgets show
    // the same frame.
    if (motion_)
        connect(motion_, &ClipboardListMotion::stepped, this, [this] {
            placeRowWidgets();
            viewport()->update();
        });
}

void ClipboardPaintedListView::paintEvent(QPaintEvent* event)
{
    // While moving, Qt's own painting is skipped entirely and every visible row is drawn by
    // paintMovingRows.
    if (motion_ && motion_->isMoving())
        paintMovingRows();
    else
        QListView::paintEvent(event);
}

void ClipboardPaintedListView::paintMovingRows()
{
    // The leaving rows are painted first, so rows that stay or come in are drawn over them. Each
    // row gets the style state Qt would give it (enabled, focus, hover), then is shifted by its
    // look's offset and faded by its opacity.
    QPainter painter(viewport());
    motion_->paintLeaving(painter);
    QAbstractItemModel* model = this->model();
    if (!model)
        return;
    QStyleOptionViewItem base;
    initViewItemOption(&base);
    const QRect area = viewport()->rect();
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    // Hover is found from the cursor's current position, since the row under the pointer may have
    // moved.
    const QModelIndex hovered =
        viewport()->underMouse() ? indexAt(viewport()->mapFromGlobal(QCursor::pos())) : QModelIndex();
    const QList<int>& moving = motion_->movingRows();
    const auto paintRow = [&](int row) {
        const QModelIndex index = model->index(row, 0, rootIndex());
        const QRect rect = visualRect(index);
        // Rows that hold an index widget are not painted; placeRowWidgets moves the widget
        // instead.
        if (!rect.isValid() || indexWidget(index))
            return;
        const ClipboardListMotion::Look look = motion_->lookOf(row, rect.height());
        // A transparent row, or one whose shifted rectangle misses the viewport, is skipped; e.g.
        // a row at y 500 with offset -100 in a 300-pixel viewport is tested at y 400 and not
        // painted.
        if (look.opacity <= 0 || !QRectF(rect).translated(0, look.offset).intersects(area))
            return;
        QStyleOptionViewItem option = base;
        option.rect = rect;
        option.state.setFlag(QStyle::State_Enabled, model->flags(index).testFlag(Qt::ItemIsEnabled));
        option.state.setFlag(QStyle::State_HasFocus, focus && index == current);
        option.state.setFlag(QStyle::State_MouseOver, index == hovered);
        painter.save();
        // A row coming in is clipped to its own rectangle, so the part still above its place stays
        // hidden as it slides in.
        if (look.insideItsPlace)
            painter.setClipRect(rect);
        painter.translate(0, look.offset);
        painter.setOpacity(look.opacity);
        itemDelegateForIndex(index)->paint(&painter, option, index);
        painter.restore();
    };
    // The rows at rest in sight, then the moving ones over them.
    const QModelIndex first = indexAt(QPoint(area.center().x(), 0));
    const int count = model->rowCount(rootIndex());
    // The scan starts at the row under the viewport's top edge and stops at the first row whose
    // top lies below the viewport.
    for (int row = first.isValid() ? first.row() : 0; row < count; ++row) {
        if (visualRect(model->index(row, 0, rootIndex())).top() > area.bottom())
            break;
        // binary_search relies on movingRows being in ascending order.
        if (!std::binary_search(moving.begin(), moving.end(), row))
            paintRow(row);
    }
    // Moving rows are painted last, on top, even outside the scan's range, since their offset may
    // bring them into sight; rows past the current count are skipped.
    for (const int row : moving)
        if (row < count)
            paintRow(row);
}

// While moving, each moving row's index widget is placed at its row's top plus the look's offset.
// Once the motion rests, rowWidgetsMoved_ lets a single updateEditorGeometries put the widgets
// back where Qt lays them out; the exchange clears the flag so later calls do nothing.
void ClipboardPaintedListView::placeRowWidgets()
{
    const bool moving = motion_ && motion_->isMoving();
    if (!moving) {
        if (std::exchange(rowWidgetsMoved_, false))
            updateEditorGeometries();
        return;
    }
    if (!model())
        return;
    for (const int row : motion_->movingRows()) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        QWidget* widget = indexWidget(index);
        if (!widget)
            continue;
        const QRect rect = visualRect(index);
        const ClipboardListMotion::Look look = motion_->lookOf(row, rect.height());
        // Widget positions are whole pixels, so the offset is rounded; e.g. an offset of -12.6
        // moves the widget 13 pixels up.
        widget->move(rect.left(), rect.top() + static_cast<int>(std::lround(look.offset)));
        rowWidgetsMoved_ = true;
    }
}

void ClipboardPaintedListView::setKeyboardRows(bool on)
{
    keyboardRows_ = on;
    // Tab reaches the list; a click does not take the keys from the search field.
    setFocusPolicy(on ? Qt::TabFocus : Qt::NoFocus);
    installClipboardPaintedListAccessibleFactory();
}

// Only existing rows the model flags selectable count, which is how section titles and gaps are
// passed over by every keyboard and accessibility path.
bool ClipboardPaintedListView::isItemRow(int row) const
{
    if (!model() || row < 0 || row >= model()->rowCount(rootIndex()))
        return false;
    return model()->flags(model()->index(row, 0, rootIndex())).testFlag(Qt::ItemIsSelectable);
}

QList<int> ClipboardPaintedListView::accessibleRows() const
{
    QList<int> rows;
    if (!model())
        return rows;
    const int count = model()->rowCount(rootIndex());
    // A row's position in this list is the child number that Focus and Selection events report;
    // e.g. rows 0 (a title with no widget), 1 and 2 give row 2 child number 1.
    for (int row = 0; row < count; ++row)
        if (isItemRow(row) || indexWidget(model()->index(row, 0, rootIndex())))
            rows << row;
    return rows;
}

QAccessibleInterface* ClipboardPaintedListView::rowAccessible(int row) const
{
    if (!isItemRow(row))
        return nullptr;
    // A cached id whose interface is gone yields null from accessibleInterface, and a new
    // interface is made and registered in its place.
    if (const auto known = rowAccessibles_.constFind(row); known != rowAccessibles_.constEnd())
        if (QAccessibleInterface* accessible = QAccessible::accessibleInterface(*known))
            return accessible;
    // The cache is mutable and the view is cast from const so this lookup can stay const while it
    // creates and records interfaces.
    auto* accessible = new ClipboardPaintedRowAccessible(const_cast<ClipboardPaintedListView*>(this),
                                                         model()->index(row, 0, rootIndex()));
    rowAccessibles_.insert(row, QAccessible::registerAccessibleInterface(accessible));
    return accessible;
}

void ClipboardPaintedListView::forgetRowAccessibles() const
{
    // Screen readers ask again by position once the rows moved.
    const QHash<int, QAccessible::Id> known = std::exchange(rowAccessibles_, {});
    // The cache is already emptied by the exchange above, so no lookup finds an id while its
    // interface is being deleted.
    for (const QAccessible::Id id : known)
        QAccessible::deleteAccessibleInterface(id);
}

// Row numbers shift on any insert, so every interface cached by row number is dropped before Qt
// updates the view.
void ClipboardPaintedListView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    forgetRowAccessibles();
    QListView::rowsInserted(parent, start, end);
}

// Dropped before the rows go, while the cached row numbers still match the model.
void ClipboardPaintedListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    forgetRowAccessibles();
    QListView::rowsAboutToBeRemoved(parent, start, end);
}

void ClipboardPaintedListView::setModel(QAbstractItemModel* model)
{
    // Only this view's handler for the reset signal is cut from the old model.
    if (this->model())
        disconnect(this->model(), &QAbstractItemModel::modelAboutToBeReset, this, nullptr);
    QListView::setModel(model);
    // By the time the view hears of a reset, its current index is gone.
    if (model)
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
            rowBeforeReset_ = currentIndex().isValid() ? currentIndex().row() : -1;
        });
}

void ClipboardPaintedListView::reset()
{
    forgetRowAccessibles();
    // The exchange clears the saved row, so a later reset that saved none does not reuse it.
    const int before = std::exchange(rowBeforeReset_, -1);
    QListView::reset();
    if (!keyboardRows_ || !model() || !hasFocus() || before < 0)
        return;
    // The keyboard keeps its place when the rows are replaced (a card deleted, a list
    // refreshed): the row now there, else the last one.
    const int count = model()->rowCount(rootIndex());
    // Searches back from the old row, clamped to the last row, then forward from the top; e.g. row
    // 7 before a reset that leaves 5 rows looks from row 4 down to 0. An empty model gives -1 from
    // both, and no row is made current.
    int row = itemRowFrom(std::min(before, count - 1), -1);
    if (row < 0)
        row = itemRowFrom(0, 1);
    // followCurrentRow is used, so the restored row neither scrolls nor reaches currentRowChosen.
    if (row >= 0)
        followCurrentRow(model()->index(row, 0, rootIndex()));
}

void ClipboardPaintedListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                           const QList<int>& roles)
{
    // An empty role list means any data may have changed, so it takes QListView's full re-layout;
    // only when every listed role is height-neutral is QListView's re-measuring skipped by calling
    // QAbstractItemView directly.
    const bool heightsStay = !roles.isEmpty() && std::all_of(roles.begin(), roles.end(), [this](int role) {
        return heightNeutralRoles_.contains(role);
    });
    if (heightsStay) {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        // The extra repaint covers a single changed row's glow; e.g. an overflow of 8 repaints a
        // 40-pixel row as a 56-pixel band.
        if (rowPaintOverflow_ > 0 && topLeft.row() == bottomRight.row())
            viewport()->update(visualRect(topLeft).adjusted(0, -rowPaintOverflow_, 0, rowPaintOverflow_));
    } else
        QListView::dataChanged(topLeft, bottomRight, roles);
}

int ClipboardPaintedListView::itemRowFrom(int row, int step) const
{
    if (!model())
        return -1;
    const int count = model()->rowCount(rootIndex());
    // A start outside the rows returns -1 at once, e.g. row -1 stepping back, or row count
    // stepping forward.
    for (; row >= 0 && row < count; row += step)
        if (isItemRow(row))
            return row;
    return -1;
}

int ClipboardPaintedListView::itemRowAPageAway(int step) const
{
    const QModelIndex current = currentIndex();
    // A page is the viewport's height less 20 pixels, at least 1; e.g. a 420-pixel viewport with
    // the current row centred at y 100 looks for the row at y 500 on Page Down.
    const int page = std::max(1, viewport()->height() - 20);
    const QRect from = current.isValid() ? visualRect(current) : QRect(0, 0, viewport()->width(), 1);
    // indexAt finds rows outside the viewport too: the list's contents are all laid out.
    const QModelIndex there = indexAt(QPoint(viewport()->width() / 2, from.center().y() + step * page));
    if (!there.isValid()) {
        // Past the rows: as far as they go.
        const int count = model() ? model()->rowCount(rootIndex()) : 0;
        return step > 0 ? itemRowFrom(count - 1, -1) : itemRowFrom(0, 1);
    }
    // When no item row lies further on from the row found, the nearest one in the other direction
    // is taken.
    const int item = itemRowFrom(there.row(), step);
    return item >= 0 ? item : itemRowFrom(there.row(), -step);
}

void ClipboardPaintedListView::chooseCurrentRow(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    // currentChanged runs inside setCurrentIndex, so raising choosing_ only around it lets exactly
    // this move reach currentRowChosen; NoUpdate leaves the selection untouched.
    choosing_ = true;
    if (selectionModel())
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    choosing_ = false;
    scrollTo(index);
}

void ClipboardPaintedListView::followCurrentRow(const QModelIndex& index)
{
    if (!selectionModel() || index == currentIndex())
        return;
    const bool autoScrolling = hasAutoScroll();
    // Only the user's own moves scroll the list: a selection made elsewhere (a click,
    // Ctrl+number) leaves the list where it is.
    setAutoScroll(false);
    if (index.isValid())
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    else
        selectionModel()->clearCurrentIndex();
    setAutoScroll(autoScrolling);
}

// Serves Qt's own cursor moves. With no current row, every action but End lands on the first item
// row; any action other than up, previous, home and end steps forward.
QModelIndex ClipboardPaintedListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    if (!keyboardRows_ || !model())
        return QListView::moveCursor(cursorAction, modifiers);
    // Qt asks for the first row when the list gets the focus without a current row.
    const QModelIndex current = currentIndex();
    const int from = current.isValid() ? current.row() : -1;
    int row = -1;
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        row = from < 0 ? itemRowFrom(0, 1) : itemRowFrom(from - 1, -1);
        break;
    case MoveHome:
        row = itemRowFrom(0, 1);
        break;
    case MoveEnd:
        row = itemRowFrom(model()->rowCount(rootIndex()) - 1, -1);
        break;
    default:
        row = from < 0 ? itemRowFrom(0, 1) : itemRowFrom(from + 1, 1);
        break;
    }
    // With no item row that way, the current index comes back unchanged and the cursor stays put.
    return row < 0 ? current : model()->index(row, 0, rootIndex());
}

bool ClipboardPaintedListView::focusIsInsideARow() const
{
    const QWidget* focused = QApplication::focusWidget();
    // When the application reports no focus widget, the window's own focus widget is asked
    // instead.
    if (!focused)
        focused = window()->focusWidget();
    return focused && focused != this && isAncestorOf(focused);
}

void ClipboardPaintedListView::keyPressEvent(QKeyEvent* event)
{
    // A key a widget of a row (a section header's button) left alone is not the list's:
    // acting on the current row would copy, remove or pin a row behind the user's focus.
    if (focusIsInsideARow()) {
        event->ignore();
        return;
    }
    if (!keyboardRows_ || !model()) {
        QListView::keyPressEvent(event);
        return;
    }
    const QModelIndex current = currentIndex();
    const bool onItem = current.isValid() && isItemRow(current.row());
    // The keypad flag is dropped so keypad arrows and Enter count as plain keys.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool plain = modifiers == Qt::NoModifier;
    const int count = model()->rowCount(rootIndex());
    int target = -1;
    switch (event->key()) {
    case Qt::Key_Up:
        // A modified key breaks out of the switch and is ignored, reaching the window.
        if (!plain)
            break;
        // With no current item row, Up and Down both land on the first item row.
        target = onItem ? itemRowFrom(current.row() - 1, -1) : itemRowFrom(0, 1);
        if (target >= 0)
            chooseCurrentRow(model()->index(target, 0, rootIndex()));
        event->accept();
        return;
    case Qt::Key_Down:
        if (!plain)
            break;
        target = onItem ? itemRowFrom(current.row() + 1, 1) : itemRowFrom(0, 1);
        // The next batch of rows, once the last fetched one is reached.
        while (target < 0 && model()->canFetchMore(rootIndex())) {
            // Fetching repeats while the model has more and no item row has appeared yet, so a
            // batch of only non-item rows leads to another fetch.
            model()->fetchMore(rootIndex());
            target = itemRowFrom(onItem ? current.row() + 1 : 0, 1);
        }
        if (target >= 0)
            chooseCurrentRow(model()->index(target, 0, rootIndex()));
        event->accept();
        return;
    case Qt::Key_Home:
        if (!plain)
            break;
        target = itemRowFrom(0, 1);
        if (target >= 0)
            chooseCurrentRow(model()->index(target, 0, rootIndex()));
        event->accept();
        return;
    case Qt::Key_End:
        if (!plain)
            break;
        // The end is the end of the history: every batch is fetched.
        while (model()->canFetchMore(rootIndex()))
            model()->fetchMore(rootIndex());
        target = itemRowFrom(model()->rowCount(rootIndex()) - 1, -1);
        if (target >= 0)
            chooseCurrentRow(model()->index(target, 0, rootIndex()));
        event->accept();
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        if (!plain)
            break;
        const int step = event->key() == Qt::Key_PageDown ? 1 : -1;
        // Page Down fetches one more batch only when the current row is already the last item row,
        // so the page can reach into it.
        if (step > 0 && model()->canFetchMore(rootIndex()) && itemRowFrom(count - 1, -1) == current.row())
            model()->fetchMore(rootIndex());
        target = itemRowAPageAway(step);
        if (target >= 0)
            chooseCurrentRow(model()->index(target, 0, rootIndex()));
        event->accept();
        return;
    }
    case Qt::Key_Space:
        if (!spaceActivates_)
            break;
        // Space then takes Return's checks: no modifiers and a current item row.
        [[fallthrough]];
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!plain || !onItem)
            break;
        rowActivated(current);
        event->accept();
        return;
    case Qt::Key_Delete:
        if (!plain || !onItem)
            break;
        rowRemoveRequested(current);
        event->accept();
        return;
    case Qt::Key_P:
        if (modifiers != Qt::ControlModifier || !onItem)
            break;
        rowPinToggleRequested(current);
        event->accept();
        return;
    case Qt::Key_F10:
        if (modifiers != Qt::ShiftModifier || !onItem)
            break;
        openRowMenu(current);
        event->accept();
        return;
    default:
        break;
    }
    // Everything else belongs to the window (Escape, shortcuts, typing).
    event->ignore();
}

void ClipboardPaintedListView::openRowMenu(const QModelIndex& index)
{
    if (!index.isValid() || !isItemRow(index.row()))
        return;
    scrollTo(index);
    const QRect rect = visualRect(index);
    // The menu opens inside the row's leading edge, at its middle height: 24 pixels in, or half
    // the row's width when narrower, e.g. 10 for a 20-pixel row. The row is scrolled into view
    // first so the point is on screen.
    const int inset = std::min(24, rect.width() / 2);
    const QPoint at(layoutDirection() == Qt::RightToLeft ? rect.right() - inset : rect.left() + inset,
                    rect.center().y());
    rowMenuRequested(index, viewport()->mapToGlobal(at));
}

void ClipboardPaintedListView::contextMenuEvent(QContextMenuEvent* event)
{
    // The keyboard's menu goes to the current row, or is left to a focused row widget; a pointer's
    // menu goes to the item row under it, and non-item rows get none.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        if (focusIsInsideARow())
            event->ignore();
        else if (keyboardRows_)
            openRowMenu(currentIndex());
        return;
    }
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid() && isItemRow(index.row()))
        rowMenuRequested(index, event->globalPos());
}

void ClipboardPaintedListView::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    if (!keyboardRows_ || !model())
        return;
    QModelIndex current = currentIndex();
    // A missing or non-item current row is replaced by the first item row, which is scrolled to
    // and announced through currentChanged; an existing item row is only scrolled to and
    // announced.
    if (!current.isValid() || !isItemRow(current.row())) {
        const int first = itemRowFrom(0, 1);
        if (first >= 0)
            chooseCurrentRow(model()->index(first, 0, rootIndex()));
        return;
    }
    scrollTo(current);
    announceCurrentRow();
}

void ClipboardPaintedListView::focusOutEvent(QFocusEvent* event)
{
    QListView::focusOutEvent(event);
    // The current row's focus ring goes with the focus.
    viewport()->update();
}

void ClipboardPaintedListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    if (!keyboardRows_) {
        QListView::currentChanged(current, previous);
        return;
    }
    // QListView would announce the row by its own numbering, which counts the section
    // titles; the list's accessible counts only what it shows.
    QAbstractItemView::currentChanged(current, previous);
    if (previous.isValid())
        update(previous);
    // Only chooseCurrentRow raises choosing_, so moves made by followCurrentRow or by Qt do not
    // reach currentRowChosen.
    if (current.isValid() && choosing_)
        currentRowChosen(current);
    announceRowStates(current, previous);
    announceCurrentRow();
}

QString ClipboardPaintedListView::pressActionDescription(const QModelIndex&) const
{
    return ClipboardL10n::string("Copy");
}

QString ClipboardPaintedListView::menuActionDescription(const QModelIndex&) const
{
    return ClipboardL10n::string("Item actions");
}

void ClipboardPaintedListView::announceRowStates(const QModelIndex& current, const QModelIndex& previous)
{
    if (!QAccessible::isActive())
        return;
    // Whether or not the list has the focus (a click, Ctrl+number), the reader learns
    // which row left the selection and which one joined it.
    QAccessible::State changed;
    changed.selected = true;
    changed.focused = true;
    // The row that left and the row that joined each get one state-change event marking selected
    // and focused as changed; non-item rows are skipped.
    for (const QModelIndex& index : {previous, current}) {
        if (!index.isValid() || !isItemRow(index.row()))
            continue;
        if (QAccessibleInterface* row = rowAccessible(index.row())) {
            QAccessibleStateChangeEvent event(row, changed);
            QAccessible::updateAccessibility(&event);
        }
    }
    // The Selection event names the row's position among accessibleRows, not its model row, so
    // section titles without widgets are not counted.
    const int child = current.isValid() ? static_cast<int>(accessibleRows().indexOf(current.row())) : -1;
    if (child < 0)
        return;
    QAccessibleEvent selection(this, QAccessible::Selection);
    selection.setChild(child);
    QAccessible::updateAccessibility(&selection);
}

void ClipboardPaintedListView::announceCurrentRow()
{
    const QModelIndex current = currentIndex();
    // Focus events go out only while the list itself has the focus, unlike the state changes,
    // which are sent either way.
    if (!QAccessible::isActive() || !current.isValid() || !hasFocus())
        return;
    // The screen reader hears which row the list is on.
    const int child = accessibleRows().indexOf(current.row());
    if (child < 0)
        return;
    QAccessibleEvent focus(this, QAccessible::Focus);
    focus.setChild(child);
    QAccessible::updateAccessibility(&focus);
}

} // namespace kelmar
