#pragma once

#include <QListView>
#include <QPointer>
#include <QUuid>

namespace kelmar {

class ClipboardBackupRecordsModel;
class ClipboardBackupThumbnails;

// The item cards of an opened backup, painted by a delegate as they scroll into view,
// so a backup of thousands of items opens without building a widget per item. Each card
// shows the kind symbol or the photo thumbnail, the title in at most two lines, the
// caption, and the buttons "Preview"/"Hide", "Restore" and the trash. The one expanded
// card carries its preview widget under its header.
class ClipboardBackupRecordsView final : public QListView {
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

Q_SIGNALS:
    void restoreRequested(const QUuid& id);
    void deleteRequested(const QUuid& id);

protected:
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Delegate;
    void rebuildPreview();
    void placePreview();

    ClipboardBackupRecordsModel& model_;
    Delegate* delegate_ = nullptr;
    QPointer<QWidget> preview_;
    QUuid previewFor_;
    bool cardsEnabled_ = true;
};

} // namespace kelmar
