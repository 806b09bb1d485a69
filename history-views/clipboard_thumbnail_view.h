#pragma once

#include "history-views/clipboard_image_load.h"
#include "history/clipboard_record.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

namespace kelmar {

class ClipboardModel;

// The small picture of an image item, filling its frame (the caller clips it). It asks the
// model for a thumbnail of the given size when it comes on screen and shows a placeholder
// in the theme's accent colour meanwhile, and when the item has no readable picture.
class ClipboardThumbnailView final : public QWidget {
    Q_OBJECT

public:
    ClipboardThumbnailView(ClipboardModel& model, const ClipboardRecord& item, int maxPixelSize,
                           QWidget* parent = nullptr);

    const ClipboardRecord& item() const { return item_; }
    int maxPixelSize() const { return maxPixelSize_; }
    // A new item or size restarts the load (the current picture stays until it ends).
    void setItem(const ClipboardRecord& item, int maxPixelSize);

    // The picture loaded last; none shows the placeholder.
    const std::optional<QImage>& image() const { return image_; }
    // The key of the load under way or finished last.
    QString loadKey() const { return load_.key(); }

    QSize sizeHint() const override { return {38, 38}; }

    // Draws the picture filling the area (the overflow cut), or the placeholder in the
    // accent colour when there is none.
    static void paint(QPainter& painter, const QRectF& area, const std::optional<QImage>& image, qreal pixelRatio);

Q_SIGNALS:
    void imageLoaded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void startLoad();

    ClipboardRecord item_;
    int maxPixelSize_;
    std::optional<QImage> image_;
    ClipboardImageLoad load_;
};

} // namespace kelmar
