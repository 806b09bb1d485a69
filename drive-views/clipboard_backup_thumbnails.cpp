#include "drive-views/clipboard_backup_thumbnails.h"

#include "history/clipboard_image_format.h"
#include "platform/log_categories.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace kelmar {
namespace {

qint64 bitmapCost(const QImage& image)
{
    return static_cast<qint64>(image.bytesPerLine()) * image.height();
}

} // namespace

ClipboardBackupThumbnails& ClipboardBackupThumbnails::shared()
{
    static auto* thumbnails = new ClipboardBackupThumbnails;
    return *thumbnails;
}

ClipboardBackupThumbnails::ClipboardBackupThumbnails(QObject* parent) : QObject(parent) {}

QString ClipboardBackupThumbnails::key(const CloudClipboardRecord& record)
{
    return record.id.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('-')
         + QString::number(record.payload ? record.payload->size() : 0);
}

std::optional<QImage> ClipboardBackupThumbnails::decode(const QByteArray& payload)
{
    QByteArray bytes = payload;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    ClipboardImageFormat::nameKnownFormat(reader, payload);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > maxPixelSize || size.height() > maxPixelSize))
        reader.setScaledSize(size.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // The orientation may have turned the picture after the scaled read.
    if (image.width() > maxPixelSize || image.height() > maxPixelSize)
        image = image.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

std::optional<QImage> ClipboardBackupThumbnails::thumbnail(const CloudClipboardRecord& record)
{
    if (!record.payload)
        return std::nullopt;
    const QString name = key(record);
    if (auto found = pictures_.find(name); found != pictures_.end()) {
        order_.splice(order_.begin(), order_, found->second);
        return found->first;
    }
    if (failed_.contains(name) || pending_.contains(name))
        return std::nullopt;
    pending_.insert(name);
    auto* watcher = new QFutureWatcher<std::optional<QImage>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, name] {
        const std::optional<QImage> image = watcher->result();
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
    watcher->setFuture(QtConcurrent::run([payload = *record.payload] { return decode(payload); }));
    return std::nullopt;
}

void ClipboardBackupThumbnails::insert(const QString& name, const QImage& image)
{
    order_.push_front(name);
    pictures_.insert(name, {image, order_.begin()});
    cost_ += bitmapCost(image);
    while (!order_.empty() && (static_cast<int>(order_.size()) > countLimit || cost_ > costLimit)) {
        const QString oldest = order_.back();
        order_.pop_back();
        cost_ -= bitmapCost(pictures_.value(oldest).first);
        pictures_.remove(oldest);
    }
}

} // namespace kelmar

#include "moc_clipboard_backup_thumbnails.cpp"
