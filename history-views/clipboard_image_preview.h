#pragma once

#include "history-views/clipboard_image_load.h"
#include "history/clipboard_record.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

namespace kelmar {

class ClipboardModel;

// The whole picture of an image item, scaled to fit the area it is given (aspect ratio
// kept). It asks the model for a picture as large as the area shows on its display,
// rounded up to a multiple of 64 pixels, and loads again only when the area crosses such
// a step or the item changes.
class ClipboardImagePreview final : public QWidget {
    Q_OBJECT

public:
    ClipboardImagePreview(ClipboardModel& model, const ClipboardRecord& item, QWidget* parent = nullptr);

    // The requested size for an area of width x height points at a display scale:
    // ceil(max(width, height) * scale / 64) * 64, at least 64.
    static int pixelSize(double width, double height, double scale);

    const ClipboardRecord& item() const { return item_; }
    // Another item clears the picture at once and loads the new one.
    void setItem(const ClipboardRecord& item);

    const std::optional<QImage>& image() const { return image_; }
    QString loadKey() const { return load_.key(); }
    int requestedPixelSize() const { return pixelSize(width(), height(), devicePixelRatioF()); }

Q_SIGNALS:
    void imageLoaded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void reloadIfKeyChanged();

    ClipboardRecord item_;
    std::optional<QImage> image_;
    ClipboardImageLoad load_;
};

} // namespace kelmar
