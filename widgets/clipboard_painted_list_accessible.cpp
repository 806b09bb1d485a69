/*
 * Hands Qt a list accessible for each ClipboardPaintedListView, through a factory registered once
 * per process. The list accessible shows only the rows the view reports in accessibleRows(): each
 * record row is the view's rowAccessible, and any other row is the accessible of the widget placed
 * on it. A row accessible holds the view by QPointer and its row by a persistent index, so it
 * becomes invalid when either goes away. It reads its texts from the model's accessible roles and
 * its rect and state from the view, and it runs its Press and ShowMenu actions later from the
 * event loop.
 */
#include "widgets/clipboard_painted_list_accessible.h"

#include "translations/clipboard_l10n.h"
#include "widgets/clipboard_painted_list.h"

#include <QAccessible>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace kelmar {

namespace {

QAccessibleInterface* paintedListAccessibleFactory(const QString&, QObject* object)
{
    // Asked once per object and class name, most derived first: the list answers for
    // its own class, so Qt's table accessible (whose rows would count section titles and
    // only toggle) is never made for it.
    auto* view = dynamic_cast<ClipboardPaintedListView*>(object);
    // For any other object this returns null, so Qt goes on to its other factories and its
    // built-in accessibles.
    return view ? new ClipboardPaintedListAccessible(view) : nullptr;
}

} // namespace

void installClipboardPaintedListAccessibleFactory()
{
    // A function-local static is initialised only once, even across threads, so calling this again
    // never registers the factory twice.
    static const bool installed = [] {
        QAccessible::installFactory(paintedListAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

ClipboardPaintedListAccessible::ClipboardPaintedListAccessible(ClipboardPaintedListView* view)
    : QAccessibleWidget(view, QAccessible::List)
{
}

ClipboardPaintedListView* ClipboardPaintedListAccessible::view() const
{
    // The static_cast holds because only the factory builds this class, and only for a
    // ClipboardPaintedListView.
    return static_cast<ClipboardPaintedListView*>(widget());
}

// Record rows answer through the view. Other rows answer through the widget set on column 0 of
// that row, or give null when there is no model or no widget.
QAccessibleInterface* ClipboardPaintedListAccessible::childForRow(int row) const
{
    ClipboardPaintedListView* list = view();
    if (list->isItemRow(row))
        return list->rowAccessible(row);
    if (!list->model())
        return nullptr;
    QWidget* widget = list->indexWidget(list->model()->index(row, 0, list->rootIndex()));
    return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
}

int ClipboardPaintedListAccessible::childCount() const
{
    // Children are positions in accessibleRows(), not model rows: with rows {1, 2, 4}, child(2) is
    // model row 4.
    return static_cast<int>(view()->accessibleRows().size());
}

QAccessibleInterface* ClipboardPaintedListAccessible::child(int index) const
{
    const QList<int> rows = view()->accessibleRows();
    // An index outside the reported rows gives null rather than a stale row.
    if (index < 0 || index >= rows.size())
        return nullptr;
    return childForRow(rows.at(index));
}

int ClipboardPaintedListAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child)
        return -1;
    const QList<int> rows = view()->accessibleRows();
    // A row accessible maps back through its model row. The result is -1 when the row is invalid
    // or is not in the reported list.
    if (const auto* row = dynamic_cast<const ClipboardPaintedRowAccessible*>(child))
        return row->isValid() ? static_cast<int>(rows.indexOf(row->row())) : -1;
    ClipboardPaintedListView* list = view();
    // Any other child is matched by comparing its object with the widget of each reported row in
    // turn, so its position is found by a linear scan.
    for (qsizetype position = 0; position < rows.size(); ++position)
        if (list->model() && child->object()
            && list->indexWidget(list->model()->index(rows.at(position), 0, list->rootIndex())) == child->object())
            return static_cast<int>(position);
    return -1;
}

QAccessibleInterface* ClipboardPaintedListAccessible::childAt(int x, int y) const
{
    ClipboardPaintedListView* list = view();
    // Qt passes screen coordinates, and indexAt expects viewport ones.
    const QModelIndex index = list->indexAt(list->viewport()->mapFromGlobal(QPoint(x, y)));
    return index.isValid() ? childForRow(index.row()) : nullptr;
}

QAccessibleInterface* ClipboardPaintedListAccessible::focusChild() const
{
    ClipboardPaintedListView* list = view();
    // Focus is reported only while the list itself holds the keyboard.
    if (!list->hasFocus() || !list->currentIndex().isValid())
        return nullptr;
    return list->rowAccessible(list->currentIndex().row());
}

ClipboardPaintedRowAccessible::ClipboardPaintedRowAccessible(ClipboardPaintedListView* view, const QModelIndex& index)
    : view_(view), index_(index)
{
}

bool ClipboardPaintedRowAccessible::isValid() const
{
    // The row turns invalid once the view is destroyed, because the QPointer clears, or once its
    // row leaves the model, because the persistent index does.
    return view_ && index_.isValid();
}

QWindow* ClipboardPaintedRowAccessible::window() const
{
    return view_ ? view_->window()->windowHandle() : nullptr;
}

QAccessibleInterface* ClipboardPaintedRowAccessible::parent() const
{
    return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
}

QString ClipboardPaintedRowAccessible::text(QAccessible::Text kind) const
{
    if (!isValid())
        return {};
    switch (kind) {
    case QAccessible::Name:
        // The model decides both texts through its accessible roles.
        return index_.data(Qt::AccessibleTextRole).toString();
    case QAccessible::Description:
        return index_.data(Qt::AccessibleDescriptionRole).toString();
    default:
        return {};
    }
}

QRect ClipboardPaintedRowAccessible::rect() const
{
    if (!isValid())
        return {};
    const QRect inViewport = view_->visualRect(index_);
    // visualRect is in viewport coordinates, so only the top left is mapped to the screen and the
    // size is kept.
    return QRect(view_->viewport()->mapToGlobal(inViewport.topLeft()), inViewport.size());
}

QAccessible::State ClipboardPaintedRowAccessible::state() const
{
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    state.focusable = true;
    state.selectable = true;
    state.selected = view_->isRowSelected(index_);
    // The persistent index is converted so that it can be compared with currentIndex.
    state.focused = view_->hasFocus() && view_->currentIndex() == QModelIndex(index_);
    if (!view_->isVisible())
        state.invisible = true;
    // A row scrolled out of the viewport is flagged offscreen but stays a child.
    if (!view_->viewport()->rect().intersects(view_->visualRect(index_)))
        state.offscreen = true;
    return state;
}

void* ClipboardPaintedRowAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // Only the action interface is offered; every other interface type gives null.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

QStringList ClipboardPaintedRowAccessible::actionNames() const
{
    return {pressAction(), showMenuAction()};
}

QString ClipboardPaintedRowAccessible::localizedActionDescription(const QString& name) const
{
    if (!isValid())
        return {};
    if (name == pressAction())
        return view_->pressActionDescription(index_);
    if (name == showMenuAction())
        return view_->menuActionDescription(index_);
    return {};
}

void ClipboardPaintedRowAccessible::doAction(const QString& name)
{
    if (!isValid())
        return;
    // The lambdas take copies rather than this, since the accessible may be gone when they run.
    // With the view as their context, they are dropped if the view is destroyed first, and the
    // index check skips a row removed in the meantime.
    const QPersistentModelIndex index = index_;
    ClipboardPaintedListView* view = view_.data();
    // The reader waits for this call to return; what the action changes comes after it.
    if (name == pressAction())
        QTimer::singleShot(0, view, [view, index] {
            if (index.isValid())
                view->activateRow(index);
        });
    else if (name == showMenuAction())
        QTimer::singleShot(0, view, [view, index] {
            if (index.isValid())
                view->openRowMenu(index);
        });
}

QStringList ClipboardPaintedRowAccessible::keyBindingsForAction(const QString& name) const
{
    // These only report the keys; nothing here binds them.
    if (name == pressAction())
        return {QStringLiteral("Return")};
    if (name == showMenuAction())
        return {QStringLiteral("Shift+F10")};
    return {};
}

} // namespace kelmar
