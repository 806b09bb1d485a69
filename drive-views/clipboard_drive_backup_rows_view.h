#pragma once

#include "widgets/clipboard_painted_list.h"

#include <functional>

namespace kelmar {

class ClipboardDriveBackupListModel;

// The rows of the backups found on Google Drive, painted by a delegate: the title in
// bold, the "Updated: … · size" caption, the button "View Items" and the trash button
// (tooltip "Delete this backup from Google Drive"). The list is as tall as its rows, up
// to a bound beyond which it scrolls. From the keyboard, as the history lists: Tab
// reaches it, the arrows move its current row, Return or Space views its items, Delete
// deletes it, and the context-menu key or Shift+F10 opens both actions.
class ClipboardDriveBackupRowsView final : public ClipboardPaintedListView {
    Q_OBJECT

public:
    enum class Part { none, viewItems, trash };
    static constexpr int maximumHeight = 360;

    explicit ClipboardDriveBackupRowsView(ClipboardDriveBackupListModel& model, QWidget* parent = nullptr);
    ~ClipboardDriveBackupRowsView() override;

    // Whether a row's button is enabled; asked while painting and on each click.
    void setEnabledTest(std::function<bool(int row, Part part)> test);

    QRect partRect(int row, Part part) const;
    QSize sizeHint() const override;
    // Fits the height to the rows (call after the rows change).
    void fitHeight();

    QString pressActionDescription(const QModelIndex& index) const override;

Q_SIGNALS:
    void viewItemsRequested(int row);
    void deleteRequested(int row);

protected:
    bool viewportEvent(QEvent* event) override;
    void rowActivated(const QModelIndex& index) override;
    void rowRemoveRequested(const QModelIndex& index) override;
    void rowMenuRequested(const QModelIndex& index, const QPoint& globalPosition) override;

private:
    class Delegate;
    bool isEnabled(int row, Part part) const { return !enabledTest_ || enabledTest_(row, part); }

    ClipboardDriveBackupListModel& model_;
    Delegate* delegate_ = nullptr;
    std::function<bool(int, Part)> enabledTest_;
};

} // namespace kelmar
