/*
 * Runs at most one cancellable picture load for an image view as a QCoro coroutine, tracked by a
 * shared stop source, and keeps the key of the latest request. start cancels any earlier load
 * before it records the new key, so key() names the newest request; the coroutine delivers only if
 * its own stop source was never triggered and the view still exists.
 */
#include "history-views/clipboard_image_load.h"

#include "history/clipboard_image_cache.h"
#include "history/clipboard_model.h"

#include <QPointer>

namespace kelmar {

QString ClipboardImageLoad::keyOf(const ClipboardRecord& item, int pixelSize)
{
    return ClipboardImageCache::key(item.id, pixelSize);
}

void ClipboardImageLoad::start(QObject* view, const ClipboardRecord& item, int pixelSize, Delivery deliver)
{
    cancel();
    key_ = keyOf(item, pixelSize);
    auto stop = std::make_shared<std::stop_source>();
    stop_ = stop;
    // A load that was cancelled never touches this object: it may be gone with its view.
    auto task = [](QPointer<QObject> view, ClipboardImageLoad* self, std::shared_ptr<std::stop_source> stop,
                   QCoro::Task<std::optional<QImage>> load, Delivery deliver) -> QCoro::Task<> {
        auto image = co_await std::move(load);
        if (stop->stop_requested() || !view)
            co_return;
        // Clearing stop_ marks the load finished, so isRunning is false by the time deliver runs.
        self->stop_.reset();
        deliver(std::move(image));
    };
    QCoro::connect(task(QPointer<QObject>(view), this, stop, (model_.*load_)(item, pixelSize, stop->get_token()),
                        std::move(deliver)),
                   view, [] {});
}

void ClipboardImageLoad::cancel()
{
    if (stop_) {
        stop_->request_stop();
        stop_.reset();
    }
}

void ClipboardImageLoad::cancelUnfinished()
{
    if (stop_) {
        cancel();
        // Only an unfinished load drops its key; after a finished one stop_ is already empty and
        // the key stays, so showing the view again with the same key does not load again.
        key_.clear();
    }
}

} // namespace kelmar
