#pragma once

#include "history-views/clipboard_menu_history_row_delegate.h"

#include "widgets/clipboard_painted_list.h"

#include <QUuid>

namespace kelmar {

class ClipboardMenuHistoryListModel;

// The tray panel's list: a view over ClipboardMenuHistoryListModel painted by
// ClipboardMenuHistoryRowDelegate. It tells what the pointer does on a row (a click or a
// double click on its leading area, the pin, the actions button, entering and leaving
// it) and what the keys ask of its current row (Return copies, Space previews, Delete
// deletes, Ctrl+P pins, the context-menu key or Shift+F10 opens the actions); the panel
// decides what follows. The current row stays on its record, or its place, when the
// rows are made again.
class ClipboardMenuHistoryListView final : public ClipboardPaintedListView {
    Q_OBJECT

public:
    using Part = ClipboardMenuHistoryRowDelegate::Part;

    explicit ClipboardMenuHistoryListView(ClipboardMenuHistoryListModel& model, QWidget* parent = nullptr);

    // A part of a record's row in the viewport; empty while the row is not fetched or
    // the list is hidden.
    QRect partRect(const QUuid& id, Part part) const;

    // Empty while the list is hidden: Qt asks for the last row's place to decide whether
    // to fetch more, which would measure every row of a panel nobody sees.
    QRect visualRect(const QModelIndex& index) const override;

Q_SIGNALS:
    void clicked(const QUuid& id);
    void doubleClicked(const QUuid& id);
    void hoverChanged(const QUuid& id, bool inside);
    void pinToggleRequested(const QUuid& id);
    void menuRequested(const QUuid& id, const QPoint& globalPosition);
    void copyRequested(const QUuid& id);
    void previewRequested(const QUuid& id);
    void deleteRequested(const QUuid& id);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void rowActivated(const QModelIndex& index) override;
    void rowRemoveRequested(const QModelIndex& index) override;
    void rowPinToggleRequested(const QModelIndex& index) override;
    void rowMenuRequested(const QModelIndex& index, const QPoint& globalPosition) override;

private:
    struct Hit {
        QUuid id;
        Part part = Part::none;
        QRect rect;
    };
    Hit hitAt(const QPoint& point) const;
    void hover(const std::optional<QUuid>& id);
    std::optional<QUuid> idAt(const QModelIndex& index) const;

    ClipboardMenuHistoryListModel& model_;
    std::optional<QUuid> hovered_;
    // The release that ends a double click is not a second single click.
    bool afterDoubleClick_ = false;
    // The current row while the rows are made again: its record and its place.
    std::optional<QUuid> currentBeforeReset_;
    int currentRowBeforeReset_ = -1;
};

} // namespace kelmar
