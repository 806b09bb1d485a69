/*
 * Shows the tray list model and turns pointer and key input into requests about a record id.
 * Pointer events go through hitAt, which asks the row delegate which part of a record row holds
 * the point; title rows and empty space yield an empty hit. rowMotion_ drives each row's hover,
 * copied and pin transitions, and updateMovingRows repaints what it moves, while listMotion_
 * follows rows by the model's motion keys. Across a model reset the current record is remembered
 * before and restored after, or replaced by a neighbouring record row.
 */
#include "history-views/clipboard_menu_history_list_view.h"

#include "appearance/clipboard_copy_pill.h"
#include "history-views/clipboard_menu_history_list_model.h"

#include "translations/clipboard_l10n.h"
#include "history-views/clipboard_history_row_motion.h"
#include "widgets/clipboard_list_motion.h"
#include "history-views/clipboard_slim_scroll_bar_style.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

namespace kelmar {

ClipboardMenuHistoryListView::ClipboardMenuHistoryListView(ClipboardMenuHistoryListModel& model, QWidget* parent)
    : ClipboardPaintedListView(parent), model_(model)
{
    preparePaintedList(this);
    setKeyboardRows(true);
    setModel(&model);
    // The "Not saved" mark sits beside the kind badge, as high as it.
    setHeightNeutralRoles({ClipboardMenuHistoryListModel::HoveredRole, ClipboardMenuHistoryListModel::CopiedRole,
                           ClipboardMenuHistoryListModel::UnsavedRole, Qt::AccessibleDescriptionRole});
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A slim indicator: the list repaints it at every frame of a scroll.
    auto* slim = new ClipboardSlimScrollBarStyle;
    // QWidget::setStyle does not take ownership, so parenting the style to the scroll bar deletes
    // it along with the bar.
    slim->setParent(verticalScrollBar());
    verticalScrollBar()->setStyle(slim);
    setViewportMargins(0, 2, 0, 0);
    setAccessibleName(ClipboardL10n::string("Clipboard History"));

    // A hovered row's shadow and its scale reach this far outside its rectangle.
    setRowPaintOverflow(8);
    ClipboardHistoryRowMotion::Springs springs;
    springs.hover = hoverSpring();
    springs.copiedIn = ClipboardCopyPill::copiedSpring();
    springs.copiedOut = ClipboardCopyPill::uncopiedCurve();
    rowMotion_ = new ClipboardHistoryRowMotion(*this, springs);
    // Each step repaints only the rows in motion, not the whole viewport.
    connect(rowMotion_, &ClipboardHistoryRowMotion::stepped, this, &ClipboardMenuHistoryListView::updateMovingRows);
    ClipboardListMotion::Rows rows;
    // The list motion follows rows through the model's motion keys; a record's pinned row and its
    // recent row have different keys, so they are tracked as different rows.
    rows.keyOf = [this](int row) { return model_.motionKeyAt(row); };
    rows.rowOf = [this](const QUuid& key) { return model_.rowOfMotionKey(key); };
    // Rows come in from the top and leave toward it, fading.
    listMotion_ =
        new ClipboardListMotion(*this, std::move(rows), listSpring(), ClipboardListMotion::Exit::slideUpAndFade);
    setMotion(listMotion_);
    // Runs before the view itself resets and forgets its current index, so the record id and row
    // number must be taken here.
    connect(&model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        const QModelIndex current = currentIndex();
        currentBeforeReset_ = idAt(current);
        currentRowBeforeReset_ = current.isValid() ? current.row() : -1;
    });
    // After the view's own reset, which forgot the current row.
    connect(&model, &QAbstractItemModel::modelReset, this, [this] {
        // Nothing was current, so nothing is restored.
        if (currentRowBeforeReset_ < 0)
            return;
        // First choice: the same record, wherever it now sits.
        int row = currentBeforeReset_ ? model_.rowOf(*currentBeforeReset_) : -1;
        // A deleted record's place goes to the record after it, else the one before.
        for (int next = currentRowBeforeReset_; row < 0 && next < model_.rowCount(); ++next)
            row = isItemRow(next) ? next : -1;
        // Otherwise the nearest record row above, starting no lower than the last row.
        for (int previous = std::min(currentRowBeforeReset_, model_.rowCount() - 1); row < 0 && previous >= 0;
             --previous)
            row = isItemRow(previous) ? previous : -1;
        // Cleared so a later reset that had nothing current does not reuse these values.
        currentBeforeReset_.reset();
        currentRowBeforeReset_ = -1;
        if (row >= 0)
            followCurrentRow(model_.index(row));
    });
}

ClipboardMotionCurve ClipboardMenuHistoryListView::hoverSpring()
{
    return ClipboardMotionCurve::spring(0.3, 0.78);
}

ClipboardMotionCurve ClipboardMenuHistoryListView::listSpring()
{
    return ClipboardMotionCurve::spring(0.35, 0.78);
}

void ClipboardMenuHistoryListView::setRowDelegate(ClipboardMenuHistoryRowDelegate* delegate)
{
    // The delegate gets the motion before it is installed, so its first paint already sees rows in
    // transition.
    delegate->setRowMotion(rowMotion_);
    setItemDelegate(delegate);
}

void ClipboardMenuHistoryListView::updateMovingRows()
{
    QList<QUuid> moving = rowMotion_->transitions().movingItems();
    // Repainting last step's moving rows as well gives a row that just came to rest one final
    // frame in its resting look.
    for (const QList<QUuid>* ids : {&movedLastStep_, &moving})
        for (const QUuid& id : *ids)
            if (const int row = model_.rowOf(id); row >= 0)
                viewport()->update(visualRect(model_.index(row)).adjusted(0, -rowPaintOverflow(), 0, rowPaintOverflow()));
    movedLastStep_ = std::move(moving);
}

QRect ClipboardMenuHistoryListView::visualRect(const QModelIndex& index) const
{
    if (!isVisible())
        return {};
    return ClipboardPaintedListView::visualRect(index);
}

std::optional<QUuid> ClipboardMenuHistoryListView::idAt(const QModelIndex& index) const
{
    // An invalid index has row -1, for which entryAt returns null, so asking before the validity
    // check is harmless.
    const ClipboardMenuHistoryListModel::Entry* entry = model_.entryAt(index.row());
    if (!index.isValid() || !entry || entry->title)
        return std::nullopt;
    return entry->record.id;
}

void ClipboardMenuHistoryListView::keyPressEvent(QKeyEvent* event)
{
    if (focusIsInsideARow()) {
        ClipboardPaintedListView::keyPressEvent(event); // passes it on
        return;
    }
    const QModelIndex current = currentIndex();
    // Space with no modifiers on a record row previews it; on a title row, or with modifiers, the
    // key goes on to the base class.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && idAt(current)) {
        Q_EMIT previewRequested(*idAt(current));
        event->accept();
        return;
    }
    // Up with no modifier but the keypad one: when every row above the current one is a title, the
    // current row is the first record and the keys leave the list.
    if (event->key() == Qt::Key_Up && !(event->modifiers() & ~Qt::KeypadModifier) && current.isValid()) {
        bool first = true;
        for (int row = 0; row < current.row() && first; ++row)
            first = !isItemRow(row);
        if (first) {
            Q_EMIT upFromFirstRow();
            event->accept();
            return;
        }
    }
    ClipboardPaintedListView::keyPressEvent(event);
}

void ClipboardMenuHistoryListView::rowActivated(const QModelIndex& index)
{
    if (const auto id = idAt(index))
        Q_EMIT copyRequested(*id);
}

void ClipboardMenuHistoryListView::rowRemoveRequested(const QModelIndex& index)
{
    if (const auto id = idAt(index))
        Q_EMIT deleteRequested(*id);
}

void ClipboardMenuHistoryListView::rowPinToggleRequested(const QModelIndex& index)
{
    if (const auto id = idAt(index))
        Q_EMIT pinToggleRequested(*id);
}

void ClipboardMenuHistoryListView::rowMenuRequested(const QModelIndex& index, const QPoint& globalPosition)
{
    if (const auto id = idAt(index))
        Q_EMIT menuRequested(*id, globalPosition);
}

QRect ClipboardMenuHistoryListView::partRect(const QUuid& id, Part part) const
{
    const int row = model_.rowOf(id);
    if (row < 0)
        return QRect();
    return ClipboardMenuHistoryRowDelegate::partRect(visualRect(model_.index(row)), part, model_.copiedID() == id,
                                                     font(), layoutDirection());
}

ClipboardMenuHistoryListView::Hit ClipboardMenuHistoryListView::hitAt(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    const ClipboardMenuHistoryListModel::Entry* entry = model_.entryAt(index.row());
    if (!index.isValid() || !entry || entry->title)
        return {};
    const QRect rect = visualRect(index);
    const bool copied = model_.copiedID() == entry->record.id;
    return {entry->record.id,
            ClipboardMenuHistoryRowDelegate::partAt(rect, copied, font(), layoutDirection(), point), rect};
}

void ClipboardMenuHistoryListView::hover(const std::optional<QUuid>& id)
{
    if (id == hovered_)
        return;
    const std::optional<QUuid> left = hovered_;
    hovered_ = id;
    rowMotion_->hoverMoved(left, hovered_);
    if (left)
        Q_EMIT hoverChanged(*left, false);
    if (hovered_)
        Q_EMIT hoverChanged(*hovered_, true);
}

void ClipboardMenuHistoryListView::mouseMoveEvent(QMouseEvent* event)
{
    QListView::mouseMoveEvent(event);
    // The base handler runs first; hover and cursor are then worked out from the same point.
    const Hit hit = hitAt(event->position().toPoint());
    // Only the card is the row: the spacing between rows belongs to none.
    const bool onCard = !hit.id.isNull() && hit.rect.bottom() - ClipboardMenuHistoryRowDelegate::rowSpacing
                                                >= event->position().toPoint().y();
    hover(onCard ? std::optional<QUuid>(hit.id) : std::nullopt);
    // The pointing hand shows only over the pin.
    viewport()->setCursor(hit.part == Part::pin ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

bool ClipboardMenuHistoryListView::viewportEvent(QEvent* event)
{
    // Leaving the viewport clears the hover and emits hoverChanged for the row that was left.
    if (event->type() == QEvent::Leave)
        hover(std::nullopt);
    return QListView::viewportEvent(event);
}

void ClipboardMenuHistoryListView::mousePressEvent(QMouseEvent* event)
{
    QListView::mousePressEvent(event);
    const Hit hit = hitAt(event->position().toPoint());
    // The actions menu opens as the button is pressed, under the button.
    if (event->button() == Qt::LeftButton && hit.part == Part::menu) {
        const QRect button = partRect(hit.id, Part::menu);
        // The menu is anchored at the button's bottom-left corner, mapped from viewport to screen
        // coordinates.
        Q_EMIT menuRequested(hit.id, viewport()->mapToGlobal(button.bottomLeft()));
    }
}

void ClipboardMenuHistoryListView::mouseReleaseEvent(QMouseEvent* event)
{
    QListView::mouseReleaseEvent(event);
    // Only the left button acts; other buttons stop after the base handling.
    if (event->button() != Qt::LeftButton)
        return;
    const Hit hit = hitAt(event->position().toPoint());
    if (hit.part == Part::leading) {
        // The release that ends a double click comes after mouseDoubleClickEvent set this flag; it
        // is consumed here, so no clicked follows doubleClicked.
        if (afterDoubleClick_) {
            afterDoubleClick_ = false;
            return;
        }
        Q_EMIT clicked(hit.id);
    } else if (hit.part == Part::pin) {
        // The pin toggles on release, not on press.
        Q_EMIT pinToggleRequested(hit.id);
    }
}

void ClipboardMenuHistoryListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QListView::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const Hit hit = hitAt(event->position().toPoint());
    // A double click on the pin, the actions button or outside a record does nothing here and
    // leaves the flag unset.
    if (hit.part != Part::leading)
        return;
    afterDoubleClick_ = true;
    Q_EMIT doubleClicked(hit.id);
}

} // namespace kelmar

#include "moc_clipboard_menu_history_list_view.cpp"
