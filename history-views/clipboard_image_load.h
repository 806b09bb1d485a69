#pragma once

#include "history/clipboard_record.h"

#include <QImage>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class QObject;

namespace kelmar {

class ClipboardModel;

// The picture load of one image view: at most one load at a time, under the key of the
// item and pixel size it asks for (ClipboardImageCache::key). Starting another load, or
// destroying this object, cancels the one under way; a cancelled load delivers nothing.
class ClipboardImageLoad final {
public:
    // ClipboardModel::loadPreview or ClipboardModel::loadThumbnail.
    using ModelLoad = QCoro::Task<std::optional<QImage>> (ClipboardModel::*)(const ClipboardRecord&, int,
                                                                              std::stop_token);
    using Delivery = std::function<void(std::optional<QImage>)>;

    ClipboardImageLoad(ClipboardModel& model, ModelLoad load) : model_(model), load_(load) {}
    ~ClipboardImageLoad() { cancel(); }
    ClipboardImageLoad(const ClipboardImageLoad&) = delete;
    ClipboardImageLoad& operator=(const ClipboardImageLoad&) = delete;

    // The key of the item's picture at that size.
    static QString keyOf(const ClipboardRecord& item, int pixelSize);

    // The key of the load under way or finished last; empty before the first.
    const QString& key() const { return key_; }
    bool isRunning() const { return stop_ != nullptr; }

    // Loads the item's picture at the size; `deliver` gets it on the GUI thread while
    // `view` (the owner of this load) still exists.
    void start(QObject* view, const ClipboardRecord& item, int pixelSize, Delivery deliver);
    // A view leaving the screen: a load under way is cancelled and its key forgotten, so
    // that the view loads again when it returns; a finished load keeps its key.
    void cancelUnfinished();

private:
    void cancel();

    ClipboardModel& model_;
    ModelLoad load_;
    QString key_;
    std::shared_ptr<std::stop_source> stop_;
};

} // namespace kelmar
