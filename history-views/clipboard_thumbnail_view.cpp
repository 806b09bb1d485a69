#include "history-views/clipboard_thumbnail_view.h"

#include "appearance/accent_appearance.h"
#include "appearance/clipboard_icon.h"
#include "history-views/clipboard_image_load_key.h"
#include "history/clipboard_model.h"

#include <qcoro/qcorotask.h>
#include <QPainter>
#include <QPointer>

namespace kelmar {

ClipboardThumbnailView::ClipboardThumbnailView(ClipboardModel& model, const ClipboardRecord& item, int maxPixelSize,
                                               QWidget* parent)
    : QWidget(parent), model_(model), item_(item), maxPixelSize_(maxPixelSize)
{
}

ClipboardThumbnailView::~ClipboardThumbnailView()
{
    cancelLoad();
}

void ClipboardThumbnailView::setItem(const ClipboardRecord& item, int maxPixelSize)
{
    const bool keyChanged = clipboardImageLoadKey(item.id, maxPixelSize) != clipboardImageLoadKey(item_.id, maxPixelSize_);
    item_ = item;
    maxPixelSize_ = maxPixelSize;
    if (keyChanged && isVisible())
        startLoad();
}

void ClipboardThumbnailView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!load_ || loadKey_ != clipboardImageLoadKey(item_.id, maxPixelSize_))
        startLoad();
}

void ClipboardThumbnailView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Leaving the screen cancels a load that has not finished; a finished one stays.
    if (load_) {
        cancelLoad();
        loadKey_.clear();
    }
}

void ClipboardThumbnailView::cancelLoad()
{
    if (load_) {
        load_->request_stop();
        load_.reset();
    }
}

void ClipboardThumbnailView::startLoad()
{
    cancelLoad();
    loadKey_ = clipboardImageLoadKey(item_.id, maxPixelSize_);
    auto source = std::make_shared<std::stop_source>();
    load_ = source;
    QPointer<ClipboardThumbnailView> self(this);
    auto task = [](QPointer<ClipboardThumbnailView> self, std::shared_ptr<std::stop_source> source,
                   ClipboardModel* model, ClipboardRecord item, int size) -> QCoro::Task<> {
        const auto image = co_await model->loadThumbnail(item, size, source->get_token());
        if (source->stop_requested() || !self || self->load_ != source)
            co_return;
        self->load_.reset();
        self->image_ = image;
        self->update();
        Q_EMIT self->imageLoaded();
    };
    QCoro::connect(task(self, source, &model_, item_, maxPixelSize_), this, [] {});
}

void ClipboardThumbnailView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = rect();
    if (image_ && !image_->isNull()) {
        // Scaled to fill: the shorter side covers the frame, the overflow is cut.
        const QSizeF scaled = QSizeF(image_->size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(area.center().x() - scaled.width() / 2, area.center().y() - scaled.height() / 2,
                            scaled.width(), scaled.height());
        painter.setClipRect(area);
        painter.drawImage(target, *image_);
        return;
    }
    const QColor accent = AccentAppearance::currentAccent();
    QColor tint = accent;
    tint.setAlphaF(0.14);
    painter.fillRect(area, tint);
    const int side = qMax(8, qRound(qMin(area.width(), area.height()) * 0.5));
    const QPixmap symbol = ClipboardIcon::pixmap(QStringLiteral("photo.fill"), accent, side, devicePixelRatioF());
    painter.drawPixmap(QPointF(area.center().x() - side / 2.0, area.center().y() - side / 2.0), symbol);
}

} // namespace kelmar
