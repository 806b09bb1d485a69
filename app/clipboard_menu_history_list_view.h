#pragma once

#include "app/clipboard_menu_history_row_delegate.h"

#include "history-views/clipboard_painted_list.h"

#include <QUuid>

namespace kelmar {

class ClipboardMenuHistoryListModel;

// The tray panel's list: a view over ClipboardMenuHistoryListModel painted by
// ClipboardMenuHistoryRowDelegate. It tells what the pointer does on a row (a click or a
// double click on its leading area, the pin, the actions button, entering and leaving
// it); the panel decides what follows.
class ClipboardMenuHistoryListView final : public ClipboardPaintedListView {
    Q_OBJECT

public:
    using Part = ClipboardMenuHistoryRowDelegate::Part;

    explicit ClipboardMenuHistoryListView(ClipboardMenuHistoryListModel& model, QWidget* parent = nullptr);

    // A part of a record's row in the viewport; empty while the row is not fetched.
    QRect partRect(const QUuid& id, Part part) const;

Q_SIGNALS:
    void clicked(const QUuid& id);
    void doubleClicked(const QUuid& id);
    void hoverChanged(const QUuid& id, bool inside);
    void pinToggleRequested(const QUuid& id);
    void menuRequested(const QUuid& id, const QPoint& globalPosition);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    struct Hit {
        QUuid id;
        Part part = Part::none;
        QRect rect;
    };
    Hit hitAt(const QPoint& point) const;
    void hover(const std::optional<QUuid>& id);

    ClipboardMenuHistoryListModel& model_;
    std::optional<QUuid> hovered_;
    // The release that ends a double click is not a second single click.
    bool afterDoubleClick_ = false;
};

} // namespace kelmar
