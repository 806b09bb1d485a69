#include "history-views/clipboard_image_preview.h"

#include "history-views/clipboard_image_load_key.h"
#include "history/clipboard_model.h"

#include <QPainter>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cmath>

namespace kelmar {

ClipboardImagePreview::ClipboardImagePreview(ClipboardModel& model, const ClipboardRecord& item, QWidget* parent)
    : QWidget(parent), model_(model), item_(item)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

ClipboardImagePreview::~ClipboardImagePreview()
{
    cancelLoad();
}

int ClipboardImagePreview::pixelSize(double width, double height, double scale)
{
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
    if (load_) {
        cancelLoad();
        loadKey_.clear();
    }
}

void ClipboardImagePreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    reloadIfKeyChanged();
}

void ClipboardImagePreview::reloadIfKeyChanged()
{
    if (!isVisible())
        return;
    const int size = requestedPixelSize();
    if (clipboardImageLoadKey(item_.id, size) != loadKey_)
        startLoad(size);
}

void ClipboardImagePreview::cancelLoad()
{
    if (load_) {
        load_->request_stop();
        load_.reset();
    }
}

void ClipboardImagePreview::startLoad(int size)
{
    cancelLoad();
    loadKey_ = clipboardImageLoadKey(item_.id, size);
    image_.reset(); // the old picture disappears at once
    update();
    auto source = std::make_shared<std::stop_source>();
    load_ = source;
    QPointer<ClipboardImagePreview> self(this);
    auto task = [](QPointer<ClipboardImagePreview> self, std::shared_ptr<std::stop_source> source,
                   ClipboardModel* model, ClipboardRecord item, int size) -> QCoro::Task<> {
        const auto image = co_await model->loadPreview(item, size, source->get_token());
        if (source->stop_requested() || !self || self->load_ != source)
            co_return;
        self->load_.reset();
        self->image_ = image;
        self->update();
        Q_EMIT self->imageLoaded();
    };
    QCoro::connect(task(self, source, &model_, item_, size), this, [] {});
}

void ClipboardImagePreview::paintEvent(QPaintEvent*)
{
    if (!image_ || image_->isNull())
        return; // clear until the picture arrives
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = rect();
    const QSizeF scaled = QSizeF(image_->size()).scaled(area.size(), Qt::KeepAspectRatio);
    const QRectF target(area.center().x() - scaled.width() / 2, area.center().y() - scaled.height() / 2,
                        scaled.width(), scaled.height());
    painter.drawImage(target, *image_);
}

} // namespace kelmar
