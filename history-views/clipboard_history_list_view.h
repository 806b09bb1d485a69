#pragma once

#include "widgets/clipboard_painted_list.h"

#include <QUuid>

#include <optional>

namespace kelmar {

class ClipboardHistoryListModel;
class ClipboardHistoryRowMotion;
class ClipboardListMotion;

// The history window's list: a view over ClipboardHistoryListModel painted by
// ClipboardHistoryRowDelegate. A click on a row asks to copy it back; the quick actions
// and the context menu ask to copy, edit (a text), pin or unpin, and delete. From the keyboard its
// current row is the window's selection: the keys move it, Return copies it, Delete
// deletes it, Ctrl+P pins it, and the context-menu key or Shift+F10 opens its menu. The
// view changes nothing itself: the history window acts on what it asks.
//
// It owns the motion of its rows: each row's own (rowMotion: hover, which it follows
// itself, selection, "Copied ✓", pin, flash) and the list's as a whole (listMotion: rows
// sliding and fading as they come, go and move, on a spring of response 0.35 s and
// damping 0.82).
class ClipboardHistoryListView final : public ClipboardPaintedListView {
    Q_OBJECT

public:
    explicit ClipboardHistoryListView(ClipboardHistoryListModel& model, QWidget* parent = nullptr);

    // The rectangle of a record's row in the viewport; empty while it is not fetched.
    QRect rowRect(const QUuid& id) const;
    // Makes the model's selected record the current row (after a click, Ctrl+number or
    // a change of the rows); the list does not scroll for it.
    void followSelection();
    bool isRowSelected(const QModelIndex& index) const override;

    ClipboardHistoryRowMotion* rowMotion() const { return rowMotion_; }
    ClipboardListMotion* listMotion() const { return listMotion_; }
    // The rows whose rectangles meet the viewport now, in order.
    QList<int> rowsInSight() const;
    // The record under the pointer, as its row's hover shows it.
    std::optional<QUuid> hoveredID() const { return hovered_; }

Q_SIGNALS:
    void copyRequested(const QUuid& id);
    void pinToggleRequested(const QUuid& id);
    void deleteRequested(const QUuid& id);
    // The row menu's Edit, offered for text items.
    void editRequested(const QUuid& id);
    // The user moved the current row to this record.
    void selectRequested(const QUuid& id);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void rowActivated(const QModelIndex& index) override;
    void rowRemoveRequested(const QModelIndex& index) override;
    void rowPinToggleRequested(const QModelIndex& index) override;
    void rowMenuRequested(const QModelIndex& index, const QPoint& globalPosition) override;
    void currentRowChosen(const QModelIndex& index) override;

private:
    std::optional<QUuid> idAt(const QModelIndex& index) const;
    void setHovered(const std::optional<QUuid>& id);
    // Repaints a record's row with the room its glow and hover scale take around it.
    void updateRow(const std::optional<QUuid>& id);

    ClipboardHistoryListModel& model_;
    QPersistentModelIndex pressed_;
    ClipboardHistoryRowMotion* rowMotion_ = nullptr;
    ClipboardListMotion* listMotion_ = nullptr;
    std::optional<QUuid> hovered_;
};

} // namespace kelmar
