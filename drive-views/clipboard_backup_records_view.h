#pragma once

#include "widgets/clipboard_painted_list.h"

#include <QPointer>
#include <QUuid>

namespace kelmar {

class ClipboardBackupRecordsModel;
class ClipboardBackupThumbnails;

// The item cards of an opened backup, painted by a delegate as they scroll into view,
// so a backup of thousands of items opens without building a widget per item. Each card
// shows the kind symbol or the photo thumbnail, the title in at most two lines, the
// caption, and the buttons "Preview"/"Hide", "Restore" and the trash. The one expanded
// card carries its preview widget under its header. From the keyboard, as the history
// lists: Tab reaches it, the arrows move its current card, Return or Space shows or
// hides the card's preview, Delete deletes it, and the context-menu key or Shift+F10
// opens its actions (preview, restore, delete).
class ClipboardBackupRecordsView final : public ClipboardPaintedListView {
    Q_OBJECT

public:
    enum class Part { none, toggle, restore, trash };

    ClipboardBackupRecordsView(ClipboardBackupRecordsModel& model, ClipboardBackupThumbnails& thumbnails,
                               QWidget* parent = nullptr);
    ~ClipboardBackupRecordsView() override;

    // Cards and their buttons follow this (disabled while the engine works).
    void setCardsEnabled(bool enabled);
    bool cardsEnabled() const { return cardsEnabled_; }

    // Where a button of a shown row lies, in viewport coordinates.
    QRect partRect(int row, Part part) const;
    QWidget* previewWidget() const { return preview_; }
    // The list's height when all its cards are shown, bounded for the screen's column.
    QSize sizeHint() const override;

    QString pressActionDescription(const QModelIndex& index) const override;

Q_SIGNALS:
    void restoreRequested(const QUuid& id);
    void deleteRequested(const QUuid& id);

protected:
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void rowActivated(const QModelIndex& index) override;
    void rowRemoveRequested(const QModelIndex& index) override;
    void rowMenuRequested(const QModelIndex& index, const QPoint& globalPosition) override;

private:
    class Delegate;
    void rebuildPreview();
    void placePreview();

    ClipboardBackupRecordsModel& model_;
    ClipboardBackupThumbnails& pictures_;
    Delegate* delegate_ = nullptr;
    QPointer<QWidget> preview_;
    QUuid previewFor_;
    bool cardsEnabled_ = true;
};

} // namespace kelmar
