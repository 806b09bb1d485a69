#pragma once

#include "appearance/clipboard_motion_curve.h"
#include "history-views/clipboard_menu_history_row_delegate.h"

#include "widgets/clipboard_painted_list.h"

#include <QUuid>

namespace kelmar {

class ClipboardHistoryRowMotion;
class ClipboardListMotion;
class ClipboardMenuHistoryListModel;

// The tray panel's list: a view over ClipboardMenuHistoryListModel painted by
// ClipboardMenuHistoryRowDelegate. It tells what the pointer does on a row (a click or a
// double click on its leading area, the pin, the actions button, entering and leaving
// it) and what the keys ask of its current row (Return copies, Space previews, Delete
// deletes, Ctrl+P pins, the context-menu key or Shift+F10 opens the actions); the panel
// decides what follows. The current row stays on its record, or its place, when the
// rows are made again.
//
// It owns the motion of its rows: each row's own (rowMotion: the hover it follows
// itself, the copied pill and the pin's bounce, on the panel's springs) and the list's as
// a whole (listMotion: rows slide to their new places and come and go from above,
// fading, on a spring of response 0.35 s and damping 0.78). Both rest while the panel is
// closed and keep to reduced motion.
class ClipboardMenuHistoryListView final : public ClipboardPaintedListView {
    Q_OBJECT

public:
    using Part = ClipboardMenuHistoryRowDelegate::Part;

    // The hover's spring (response 0.3 s, damping 0.78) and the list's (0.35 s, 0.78).
    // The copied pill comes on a spring of 0.3 s and 0.7 and goes on the standard curve.
    static ClipboardMotionCurve hoverSpring();
    static ClipboardMotionCurve listSpring();

    explicit ClipboardMenuHistoryListView(ClipboardMenuHistoryListModel& model, QWidget* parent = nullptr);

    ClipboardHistoryRowMotion* rowMotion() const { return rowMotion_; }
    ClipboardListMotion* listMotion() const { return listMotion_; }
    // Sets the delegate and tells it the rows' motion.
    void setRowDelegate(ClipboardMenuHistoryRowDelegate* delegate);

    // A part of a record's row in the viewport; empty while the row is not fetched or
    // the list is hidden.
    QRect partRect(const QUuid& id, Part part) const;

    // Empty while the list is hidden: Qt asks for the last row's place to decide whether
    // to fetch more, which would measure every row of a panel nobody sees.
    QRect visualRect(const QModelIndex& index) const override;

    // Forgets the row the pointer was on, without telling (the panel closed under it).
    void forgetPointer() { hovered_.reset(); }

Q_SIGNALS:
    void clicked(const QUuid& id);
    void doubleClicked(const QUuid& id);
    void hoverChanged(const QUuid& id, bool inside);
    void pinToggleRequested(const QUuid& id);
    void menuRequested(const QUuid& id, const QPoint& globalPosition);
    void copyRequested(const QUuid& id);
    void previewRequested(const QUuid& id);
    void deleteRequested(const QUuid& id);
    // Up on the first row: the keys go back to where they came from (the search field).
    void upFromFirstRow();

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
    // Repaints the rows whose look moves, and those that came to rest since the last step.
    void updateMovingRows();

    ClipboardMenuHistoryListModel& model_;
    ClipboardHistoryRowMotion* rowMotion_ = nullptr;
    ClipboardListMotion* listMotion_ = nullptr;
    QList<QUuid> movedLastStep_;
    std::optional<QUuid> hovered_;
    // The release that ends a double click is not a second single click.
    bool afterDoubleClick_ = false;
    // The current row while the rows are made again: its record and its place.
    std::optional<QUuid> currentBeforeReset_;
    int currentRowBeforeReset_ = -1;
};

} // namespace kelmar
