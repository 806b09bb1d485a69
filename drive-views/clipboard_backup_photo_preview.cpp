/*
 * Shows a backed-up photo's expanded preview. The constructor reserves the greatest image height
 * and asks the picture decoder for an image no larger than decodedPixelSize gives for the card's
 * width. A future watcher brings the result back to the GUI thread: a decoded image goes to
 * showPhoto, a failure to showText, then decoding_ turns false and shown() is emitted. The stop
 * source's token goes with the decode request, and the destructor requests the stop.
 */
#include "drive-views/clipboard_backup_photo_preview.h"

#include "translations/clipboard_l10n.h"
#include "drive-views/clipboard_backup_card_painter.h"
#include "drive-views/clipboard_backup_record_preview.h"
#include "drive-views/clipboard_backup_thumbnails.h"
#include "platform/log_categories.h"

#include <QFutureWatcher>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kelmar {
namespace {

// The width assumed for a card not laid out yet.
constexpr int usualCardWidth = 700;

} // namespace

ClipboardBackupPhotoPreview::ClipboardBackupPhotoPreview(const CloudClipboardRecord& record,
                                                         ClipboardBackupThumbnails& pictures, QWidget* parent)
    : QWidget(parent), record_(record)
{
    setObjectName(QStringLiteral("clipboard-backup-preview-photo"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The card's inside, within the list it is placed in.
    availableWidth_ = parent && parent->width() > 2 * ClipboardBackupCardPainter::padding
                        ? parent->width() - 2 * ClipboardBackupCardPainter::padding
                        : usualCardWidth;
    // The empty area keeps this height until showPhoto or showText sets the real one.
    setFixedHeight(ClipboardBackupRecordPreview::maximumImageHeight);

    auto* watcher = new QFutureWatcher<std::optional<QImage>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, id = record.id] {
        // A future that finished with no result is handled like a payload that could not be
        // decoded.
        const std::optional<QImage> image = watcher->future().resultCount() > 0 ? watcher->result() : std::nullopt;
        watcher->deleteLater();
        decoding_ = false;
        if (image) {
            showPhoto(*image);
        } else {
            // A failure that follows a stop request is not logged.
            if (!cancellation_.stop_requested())
                qCInfo(lcDriveViews).noquote()
                    << "A backed-up picture could not be decoded; its preview text is shown instead:"
                    << id.toString(QUuid::WithoutBraces);
            showText();
        }
        Q_EMIT shown();
    });
    watcher->setFuture(pictures.decodePreview(*record.payload, decodedPixelSize(availableWidth_, devicePixelRatioF()),
                                              cancellation_.get_token()));
}

ClipboardBackupPhotoPreview::~ClipboardBackupPhotoPreview()
{
    // A decode not started yet is skipped.
    cancellation_.request_stop();
}

int ClipboardBackupPhotoPreview::decodedPixelSize(int availableWidth, qreal devicePixelRatio)
{
    // At a ratio of 1.5 on a 701-point card (wider than maximumImageHeight), 1051.5 rounds up to
    // 1052 pixels; ratios below 1 count as 1.
    const int longerSide = std::max(availableWidth, ClipboardBackupRecordPreview::maximumImageHeight);
    return static_cast<int>(std::ceil(longerSide * std::max<qreal>(devicePixelRatio, 1.0)));
}

void ClipboardBackupPhotoPreview::showPhoto(const QImage& image)
{
    decodedSize_ = image.size();
    // Shown at its own size (a pixel a point), made smaller to fit the card when larger.
    const QSize box(availableWidth_, ClipboardBackupRecordPreview::maximumImageHeight);
    // For example, a 1400 by 600 image in a 700 by 300 box becomes 700 by 300; expandedTo keeps a
    // very thin image at least one pixel wide and high.
    const QSize fitted = image.width() > box.width() || image.height() > box.height()
                           ? image.size().scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1))
                           : image.size();
    const qreal ratio = std::max<qreal>(devicePixelRatioF(), 1.0);
    // Scaled to device pixels and tagged with the ratio, the pixmap stays sharp while taking the
    // fitted size in points.
    QPixmap pixmap = QPixmap::fromImage(
        image.scaled(fitted * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(ratio);

    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("clipboard-backup-preview-image"));
    label->setAccessibleName(ClipboardL10n::string("Backed-up photo"));
    label->setPixmap(pixmap);
    label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    layout()->addWidget(label);
    // The widget may shrink below the reserved height here.
    setFixedHeight(fitted.height());
}

void ClipboardBackupPhotoPreview::showText()
{
    textView_ = ClipboardBackupRecordPreview::makeText(record_, this);
    layout()->addWidget(textView_);
    // Takes the fixed height makeText gave the text view.
    setFixedHeight(textView_->height());
}

} // namespace kelmar

#include "moc_clipboard_backup_photo_preview.cpp"
