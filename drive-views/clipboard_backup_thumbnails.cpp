/*
 * Keeps decoded thumbnails of backed-up records in a most-recent-first cache and hands decoding to
 * one decoder made on first use. thumbnail() answers from the cache, or marks the key pending and
 * starts an asynchronous decode. When that decode finishes, its watcher either records a failure
 * or inserts the picture and emits ready with the key. order_ and pictures_ hold the same keys,
 * and each hash entry keeps its list iterator, so a hit moves to the front without a search.
 * insert() evicts from the back while the count or the byte cost is over its limit.
 */
#include "drive-views/clipboard_backup_thumbnails.h"

#include "platform/log_categories.h"

#include <QCoreApplication>
#include <QFutureWatcher>

namespace kelmar {
namespace {

// Bytes the bitmap occupies, row stride times height; e.g. a 144×96 ARGB32 image has 576-byte
// lines and costs 55 296.
qint64 bitmapCost(const QImage& image)
{
    return static_cast<qint64>(image.bytesPerLine()) * image.height();
}

} // namespace

ClipboardBackupThumbnails& ClipboardBackupThumbnails::shared()
{
    // Ends with the application, which stops its decoding thread.
    static auto* thumbnails = new ClipboardBackupThumbnails(QCoreApplication::instance());
    return *thumbnails;
}

ClipboardBackupThumbnails::ClipboardBackupThumbnails(QObject* parent) : QObject(parent) {}

QString ClipboardBackupThumbnails::key(const CloudClipboardRecord& record)
{
    // Upper-case id without braces, a dash, then the payload's byte count (0 without a payload),
    // so a changed payload under the same id gets its own key.
    return record.id.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('-')
         + QString::number(record.payload ? record.payload->size() : 0);
}

ClipboardThumbnailDecoder& ClipboardBackupThumbnails::decoder()
{
    if (!decoder_)
        decoder_ = std::make_unique<ClipboardThumbnailDecoder>();
    return *decoder_;
}

QFuture<std::optional<QImage>> ClipboardBackupThumbnails::decodePreview(const QByteArray& payload, int maxPixelSize,
                                                                        std::stop_token cancellation)
{
    return decoder().decodeBytes(payload, maxPixelSize, std::move(cancellation));
}

std::optional<QImage> ClipboardBackupThumbnails::thumbnail(const CloudClipboardRecord& record)
{
    if (!record.payload)
        return std::nullopt;
    const QString name = key(record);
    // A hit splices the key to the front of order_, which leaves the iterator stored in pictures_
    // valid.
    if (auto found = pictures_.find(name); found != pictures_.end()) {
        order_.splice(order_.begin(), order_, found->second);
        return found->first;
    }
    // A failed or in-flight key gives nothing, so repeated paints start at most one decode per
    // key, and a key in failed_ is not decoded again.
    if (failed_.contains(name) || pending_.contains(name))
        return std::nullopt;
    pending_.insert(name);
    // Parented to this object and deleted later from its own finished handler, once the result has
    // been read.
    auto* watcher = new QFutureWatcher<std::optional<QImage>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, name] {
        // A decode dropped unstarted (the decoder going away) ends without a result.
        const std::optional<QImage> image = watcher->future().resultCount() > 0 ? watcher->result() : std::nullopt;
        watcher->deleteLater();
        pending_.remove(name);
        if (!image) {
            // The picture's bytes are no log matter: which item it was is.
            qCInfo(lcDriveViews).noquote() << "A backed-up picture could not be decoded, so its row shows no thumbnail:"
                                           << name;
            failed_.insert(name);
            return;
        }
        insert(name, *image);
        Q_EMIT ready(name);
    });
    watcher->setFuture(decoder().decodeBytes(*record.payload, maxPixelSize));
    return std::nullopt;
}

void ClipboardBackupThumbnails::insert(const QString& name, const QImage& image)
{
    order_.push_front(name);
    pictures_.insert(name, {image, order_.begin()});
    cost_ += bitmapCost(image);
    // Evicts the oldest while there are more than countLimit entries or more than costLimit bytes;
    // a picture that alone exceeds costLimit is evicted right after its own insert.
    while (!order_.empty() && (static_cast<int>(order_.size()) > countLimit || cost_ > costLimit)) {
        const QString oldest = order_.back();
        order_.pop_back();
        cost_ -= bitmapCost(pictures_.value(oldest).first);
        pictures_.remove(oldest);
    }
}

} // namespace kelmar

#include "moc_clipboard_backup_thumbnails.cpp"
