/*
 * Shows the history model's rows as a painted list and turns pointer, keyboard and menu input on
 * record rows into signals carrying the record's id. Headers and the gap raise no requests,
 * because idAt finds no record for them. Hover is followed through viewport events and passed to
 * rowMotion, whose steps repaint the viewport. listMotion tracks each row by a key: the record's
 * id, or a fixed id for each header and for the gap, and maps keys back to rows through the model.
 */
#include "history-views/clipboard_history_list_view.h"

#include "translations/clipboard_l10n.h"
#include "history-views/clipboard_history_list_model.h"
#include "history-views/clipboard_history_row_delegate.h"
#include "history/clipboard_kind.h"
#include "history-views/clipboard_history_row_motion.h"
#include "widgets/clipboard_list_motion.h"

#include <QHoverEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>

namespace kelmar {
namespace {

// The identities of the rows that are not records, for the list's motion.
const QUuid pinnedHeaderKey(0x6b656c6d, 0x6172, 0x4801, 0x80, 0, 0, 0, 0, 0, 0, 1);
const QUuid sectionGapKey(0x6b656c6d, 0x6172, 0x4801, 0x80, 0, 0, 0, 0, 0, 0, 2);
const QUuid recentHeaderKey(0x6b656c6d, 0x6172, 0x4801, 0x80, 0, 0, 0, 0, 0, 0, 3);

} // namespace

ClipboardHistoryListView::ClipboardHistoryListView(ClipboardHistoryListModel& model, QWidget* parent)
    : ClipboardPaintedListView(parent), model_(model)
{
    preparePaintedList(this);
    setKeyboardRows(true);
    setModel(&model);
    // The "Not saved" mark sits beside the kind badge, as high as it.
    setHeightNeutralRoles({ClipboardHistoryListModel::SelectedRole, ClipboardHistoryListModel::CopiedRole,
                           ClipboardHistoryListModel::UnsavedRole, Qt::AccessibleDescriptionRole});
    // Hover is part of the rows' look: the view tells the delegate which row it is.
    viewport()->setAttribute(Qt::WA_Hover);
    setViewportMargins(0, 0, 0, 14 - ClipboardHistoryRowDelegate::rowSpacing);
    setAccessibleName(ClipboardL10n::string("Clipboard History"));

    // A row's glow and its hover scale reach this far outside its rectangle.
    setRowPaintOverflow(10);
    rowMotion_ = new ClipboardHistoryRowMotion(*this);
    // Every step of a row animation repaints the whole viewport.
    connect(rowMotion_, &ClipboardHistoryRowMotion::stepped, viewport(), qOverload<>(&QWidget::update));
    ClipboardListMotion::Rows rows;
    // Headers and the gap get fixed, distinct ids, so they keep an identity of their own as pinned
    // rows come or go above or around them.
    rows.keyOf = [this](int row) -> std::optional<QUuid> {
        switch (model_.kindAt(row)) {
        case ClipboardHistoryListModel::RowKind::pinnedHeader:
            return pinnedHeaderKey;
        case ClipboardHistoryListModel::RowKind::sectionGap:
            return sectionGapKey;
        case ClipboardHistoryListModel::RowKind::recentHeader:
            return recentHeaderKey;
        default:
            // Asked just after the store changed, too: the row's record as shown.
            return model_.idAt(row);
        }
    };
    // This is the inverse of keyOf; a record whose recent row is not fetched maps to −1 through
    // model_.rowOf.
    rows.rowOf = [this](const QUuid& key) {
        if (key == pinnedHeaderKey)
            return model_.pinnedHeaderRow();
        if (key == sectionGapKey)
            return model_.gapRow();
        if (key == recentHeaderKey)
            return model_.recentHeaderRow();
        return model_.rowOf(key);
    };
    listMotion_ = new ClipboardListMotion(*this, std::move(rows), ClipboardMotionCurve::spring(0.35, 0.82));
    setMotion(listMotion_);
}

QList<int> ClipboardHistoryListView::rowsInSight() const
{
    QList<int> rows;
    const QRect area = viewport()->rect();
    // The scan starts at the row at the viewport's top edge, or at row 0 if none is there. Rows
    // lie top to bottom, so it stops at the first row that starts below the viewport.
    const QModelIndex first = indexAt(QPoint(area.center().x(), 0));
    for (int row = first.isValid() ? first.row() : 0; row < model_.rowCount(); ++row) {
        const QRect rect = visualRect(model_.index(row));
        if (rect.top() > area.bottom())
            break;
        if (rect.intersects(area))
            rows << row;
    }
    return rows;
}

bool ClipboardHistoryListView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        // Header rows, the gap and empty space give no id, so hovering them clears the hover just
        // as leaving does.
        setHovered(idAt(indexAt(static_cast<QHoverEvent*>(event)->position().toPoint())));
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        setHovered(std::nullopt);
        break;
    default:
        break;
    }
    return ClipboardPaintedListView::viewportEvent(event);
}

void ClipboardHistoryListView::setHovered(const std::optional<QUuid>& id)
{
    if (id == hovered_)
        return;
    // hovered_ holds the new id before rowMotion hears of the move. The old and the new row are
    // both repainted.
    const std::optional<QUuid> before = std::exchange(hovered_, id);
    rowMotion_->hoverMoved(before, hovered_);
    updateRow(before);
    updateRow(hovered_);
}

void ClipboardHistoryListView::updateRow(const std::optional<QUuid>& id)
{
    if (id)
        if (const QRect rect = rowRect(*id); !rect.isEmpty())
            viewport()->update(rect.adjusted(0, -rowPaintOverflow(), 0, rowPaintOverflow()));
}

std::optional<QUuid> ClipboardHistoryListView::idAt(const QModelIndex& index) const
{
    // An invalid index has row −1, and recordAt answers that with nothing, just as it does for
    // headers and the gap.
    const std::optional<ClipboardRecord> record = model_.recordAt(index.row());
    return record ? std::optional<QUuid>(record->id) : std::nullopt;
}

void ClipboardHistoryListView::followSelection()
{
    const std::optional<ClipboardRecord> selected = model_.selectedItem();
    // A selected record whose recent row is not fetched yet gives −1, and so an invalid index.
    const int row = selected ? model_.rowOf(selected->id) : -1;
    followCurrentRow(row < 0 ? QModelIndex() : model_.index(row));
}

bool ClipboardHistoryListView::isRowSelected(const QModelIndex& index) const
{
    return index.data(ClipboardHistoryListModel::SelectedRole).toBool();
}

void ClipboardHistoryListView::currentRowChosen(const QModelIndex& index)
{
    if (const auto id = idAt(index))
        Q_EMIT selectRequested(*id);
}

void ClipboardHistoryListView::rowActivated(const QModelIndex& index)
{
    if (const auto id = idAt(index))
        Q_EMIT copyRequested(*id);
}

void ClipboardHistoryListView::rowRemoveRequested(const QModelIndex& index)
{
    const std::optional<QUuid> id = idAt(index);
    if (!id)
        return;
    // The keyboard stays where it was: the next record (else the one before) becomes
    // the current row and the selection.
    std::optional<QUuid> neighbour;
    // Rows without a record are passed over, so the search crosses sections. For example, deleting
    // the last pinned record picks the first fetched recent one. Only rows the view has are
    // searched.
    for (int row = index.row() + 1; row < model_.rowCount() && !neighbour; ++row)
        neighbour = idAt(model_.index(row));
    for (int row = index.row() - 1; row >= 0 && !neighbour; --row)
        neighbour = idAt(model_.index(row));
    // The selection moves before the delete is asked for, so the record being removed is no longer
    // the selection when it goes.
    if (neighbour)
        Q_EMIT selectRequested(*neighbour);
    Q_EMIT deleteRequested(*id);
}

void ClipboardHistoryListView::rowPinToggleRequested(const QModelIndex& index)
{
    if (const auto id = idAt(index))
        Q_EMIT pinToggleRequested(*id);
}

QRect ClipboardHistoryListView::rowRect(const QUuid& id) const
{
    const int row = model_.rowOf(id);
    return row < 0 ? QRect() : visualRect(model_.index(row));
}

void ClipboardHistoryListView::mousePressEvent(QMouseEvent* event)
{
    // A persistent index follows its row if the rows shift before the release.
    pressed_ = indexAt(event->position().toPoint());
    QListView::mousePressEvent(event);
}

void ClipboardHistoryListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click is a press like the first: each click copies.
    mousePressEvent(event);
}

void ClipboardHistoryListView::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class handles the release first. A request is sent only for a left-button release
    // on the same record row that was pressed, and inside its card.
    QListView::mouseReleaseEvent(event);
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    const QPersistentModelIndex pressed = pressed_;
    pressed_ = QPersistentModelIndex();
    if (event->button() != Qt::LeftButton || !index.isValid() || index != pressed)
        return;
    const std::optional<ClipboardRecord> record = model_.recordAt(index.row());
    if (!record || !ClipboardHistoryRowDelegate::cardIn(visualRect(index)).contains(point))
        return;
    const QUuid id = record->id;
    const bool copied = index.data(ClipboardHistoryListModel::CopiedRole).toBool();
    // A click on the card outside any button (none) copies, just as the copy button does.
    switch (ClipboardHistoryRowDelegate::actionAt(visualRect(index), copied, font(), layoutDirection(), point)) {
    case ClipboardHistoryRowDelegate::Action::pin:
        Q_EMIT pinToggleRequested(id);
        return;
    case ClipboardHistoryRowDelegate::Action::remove:
        Q_EMIT deleteRequested(id);
        return;
    case ClipboardHistoryRowDelegate::Action::copy:
    case ClipboardHistoryRowDelegate::Action::none:
        Q_EMIT copyRequested(id);
        return;
    }
}

void ClipboardHistoryListView::rowMenuRequested(const QModelIndex& index, const QPoint& globalPosition)
{
    const std::optional<ClipboardRecord> record = model_.recordAt(index.row());
    if (!record)
        return;
    const QUuid id = record->id;
    // Not run in a loop of its own: a screen reader's request that opened it returns at once.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("historyRowMenu"));
    // The menu deletes itself once closed, since nothing else keeps it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(ClipboardL10n::string("Copy"), this, [this, id] { Q_EMIT copyRequested(id); });
    // Edit is offered only for text kinds.
    if (isTextKind(record->kind))
        menu->addAction(ClipboardL10n::string("Edit"), this, [this, id] { Q_EMIT editRequested(id); });
    menu->addAction(record->isPinned ? ClipboardL10n::string("Unpin") : ClipboardL10n::string("Pin"), this,
                    [this, id] { Q_EMIT pinToggleRequested(id); });
    menu->addAction(ClipboardL10n::string("Delete"), this, [this, id] { Q_EMIT deleteRequested(id); });
    menu->popup(globalPosition);
    // Copy, the first action, is made active at once, so Return triggers it.
    menu->setActiveAction(menu->actions().constFirst());
}

void ClipboardHistoryListView::hideEvent(QHideEvent* event)
{
    ClipboardPaintedListView::hideEvent(event);
    // The rows' pictures are for frames of a list that is seen.
    if (auto* rows = qobject_cast<ClipboardHistoryRowDelegate*>(itemDelegate()))
        rows->forgetPictures();
}

void ClipboardHistoryListView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // A preview takes one line or two depending on the width: the rows' heights follow it.
    if (event->oldSize().width() != event->size().width())
        scheduleDelayedItemsLayout();
}

} // namespace kelmar

#include "moc_clipboard_history_list_view.cpp"
