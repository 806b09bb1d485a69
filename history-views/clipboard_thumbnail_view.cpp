/*
 * Shows one record's thumbnail in a widget that owns its ClipboardImageLoad and loads only while
 * shown. The static paint draws the loaded picture cropped to fill, or an accent-tinted photo
 * symbol, and paintEvent passes the widget's state to it.
 */
#include "history-views/clipboard_thumbnail_view.h"

#include "appearance/accent_appearance.h"
#include "appearance/clipboard_icon.h"
#include "history/clipboard_model.h"

#include <QPainter>

namespace kelmar {

ClipboardThumbnailView::ClipboardThumbnailView(ClipboardModel& model, const ClipboardRecord& item, int maxPixelSize,
                                               QWidget* parent)
    : QWidget(parent), item_(item), maxPixelSize_(maxPixelSize), load_(model, &ClipboardModel::loadThumbnail)
{
}

void ClipboardThumbnailView::setItem(const ClipboardRecord& item, int maxPixelSize)
{
    // Keys are compared before item_ and maxPixelSize_ are overwritten; a hidden widget defers the
    // load to showEvent.
    const bool keyChanged =
        ClipboardImageLoad::keyOf(item, maxPixelSize) != ClipboardImageLoad::keyOf(item_, maxPixelSize_);
    item_ = item;
    maxPixelSize_ = maxPixelSize;
    if (keyChanged && isVisible())
        startLoad();
}

void ClipboardThumbnailView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only a running load with the current key is kept; a finished one is started again on each
    // show.
    if (!load_.isRunning() || load_.key() != ClipboardImageLoad::keyOf(item_, maxPixelSize_))
        startLoad();
}

void ClipboardThumbnailView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Leaving the screen cancels a load that has not finished; a finished one stays.
    load_.cancelUnfinished();
}

void ClipboardThumbnailView::startLoad()
{
    load_.start(this, item_, maxPixelSize_, [this](std::optional<QImage> image) {
        // A failed load replaces the picture with none, bringing the placeholder back.
        image_ = std::move(image);
        update();
        Q_EMIT imageLoaded();
    });
}

void ClipboardThumbnailView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, rect(), image_, devicePixelRatioF());
}

void ClipboardThumbnailView::paint(QPainter& painter, const QRectF& area, const std::optional<QImage>& image,
                                   qreal pixelRatio)
{
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (image && !image->isNull()) {
        // Scaled to fill: the shorter side covers the frame, the overflow is cut.
        const QSizeF scaled = QSizeF(image->size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(area.center().x() - scaled.width() / 2, area.center().y() - scaled.height() / 2,
                            scaled.width(), scaled.height());
        // IntersectClip keeps any clip the caller already set.
        painter.setClipRect(area, Qt::IntersectClip);
        painter.drawImage(target, *image);
        painter.restore();
        return;
    }
    const QColor accent = AccentAppearance::currentAccent();
    QColor tint = accent;
    tint.setAlphaF(0.14);
    painter.fillRect(area, tint);
    // Half the shorter side, at least 8: 38×38 gives 19, 10×10 gives 8.
    const int side = qMax(8, qRound(qMin(area.width(), area.height()) * 0.5));
    const QPixmap symbol = ClipboardIcon::pixmap(QStringLiteral("photo.fill"), accent, side, pixelRatio);
    painter.drawPixmap(QPointF(area.center().x() - side / 2.0, area.center().y() - side / 2.0), symbol);
    painter.restore();
}

} // namespace kelmar

#include "moc_clipboard_thumbnail_view.cpp"
