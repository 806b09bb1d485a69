#pragma once

#include "history-views/clipboard_painted_list.h"

#include <QUuid>

namespace kelmar {

class ClipboardHistoryListModel;

// The history window's list: a view over ClipboardHistoryListModel painted by
// ClipboardHistoryRowDelegate. A click on a row asks to copy it back; the quick actions
// and the context menu ask to copy, pin or unpin, and delete. The view changes nothing
// itself: the history window acts on what it asks.
class ClipboardHistoryListView final : public ClipboardPaintedListView {
    Q_OBJECT

public:
    explicit ClipboardHistoryListView(ClipboardHistoryListModel& model, QWidget* parent = nullptr);

    // The rectangle of a record's row in the viewport; empty while it is not fetched.
    QRect rowRect(const QUuid& id) const;

Q_SIGNALS:
    void copyRequested(const QUuid& id);
    void pinToggleRequested(const QUuid& id);
    void deleteRequested(const QUuid& id);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ClipboardHistoryListModel& model_;
    QPersistentModelIndex pressed_;
};

} // namespace kelmar
