/*
 * Shows an image item's picture scaled to fit the widget, loaded through a ClipboardImageLoad
 * whose key joins the item and a requested pixel size. Showing, resizing and setItem all go
 * through reloadIfKeyChanged, which loads only while the widget is visible and only when the key
 * differs from the last one; hiding cancels an unfinished load, so the next show loads again.
 */
#include "history-views/clipboard_image_preview.h"

#include "history/clipboard_model.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kelmar {

ClipboardImagePreview::ClipboardImagePreview(ClipboardModel& model, const ClipboardRecord& item, QWidget* parent)
    : QWidget(parent), item_(item), load_(model, &ClipboardModel::loadPreview)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

int ClipboardImagePreview::pixelSize(double width, double height, double scale)
{
    // Example: 300 x 200 points at scale 2 gives 600, ceil(600 / 64) = 10, so 640 pixels; an empty
    // or negative area is clamped to 0 and still asks for 64.
    const double longest = std::max(std::max(width, height), 0.0) * scale;
    const double steps = std::ceil(longest / 64.0);
    return std::max(64, static_cast<int>(steps) * 64);
}

void ClipboardImagePreview::setItem(const ClipboardRecord& item)
{
    item_ = item;
    reloadIfKeyChanged();
}

void ClipboardImagePreview::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    reloadIfKeyChanged();
}

void ClipboardImagePreview::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    load_.cancelUnfinished();
}

void ClipboardImagePreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    reloadIfKeyChanged();
}

void ClipboardImagePreview::reloadIfKeyChanged()
{
    // A hidden widget loads nothing; showEvent calls this again once it is seen.
    if (!isVisible())
        return;
    const int size = requestedPixelSize();
    if (ClipboardImageLoad::keyOf(item_, size) == load_.key())
        return;
    // Without this the old item's picture would stay painted until the new one arrives.
    image_.reset(); // the old picture disappears at once
    update();
    load_.start(this, item_, size, [this](std::optional<QImage> image) {
        image_ = std::move(image);
        update();
        Q_EMIT imageLoaded();
    });
}

void ClipboardImagePreview::paintEvent(QPaintEvent*)
{
    if (!image_ || image_->isNull())
        return; // clear until the picture arrives
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = rect();
    const QSizeF scaled = QSizeF(image_->size()).scaled(area.size(), Qt::KeepAspectRatio);
    // Centres the scaled size in the widget; the bands left on either side stay unpainted.
    const QRectF target(area.center().x() - scaled.width() / 2, area.center().y() - scaled.height() / 2,
                        scaled.width(), scaled.height());
    painter.drawImage(target, *image_);
}

} // namespace kelmar

#include "moc_clipboard_image_preview.cpp"
