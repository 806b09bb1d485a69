#pragma once

#include "widgets/clipboard_painted_list.h"

#include <QUuid>

#include <optional>

namespace kelmar {

class ClipboardHistoryListModel;

// The history window's list: a view over ClipboardHistoryListModel painted by
// ClipboardHistoryRowDelegate. A click on a row asks to copy it back; the quick actions
// and the context menu ask to copy, edit (a text), pin or unpin, and delete. From the keyboard its
// current row is the window's selection: the keys move it, Return copies it, Delete
// deletes it, Ctrl+P pins it, and the context-menu key or Shift+F10 opens its menu. The
// view changes nothing itself: the history window acts on what it asks.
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
    void rowActivated(const QModelIndex& index) override;
    void rowRemoveRequested(const QModelIndex& index) override;
    void rowPinToggleRequested(const QModelIndex& index) override;
    void rowMenuRequested(const QModelIndex& index, const QPoint& globalPosition) override;
    void currentRowChosen(const QModelIndex& index) override;

private:
    std::optional<QUuid> idAt(const QModelIndex& index) const;

    ClipboardHistoryListModel& model_;
    QPersistentModelIndex pressed_;
};

} // namespace kelmar
