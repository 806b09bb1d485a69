#pragma once

#include "history/clipboard_thumbnail_decoder.h"
#include "history/cloud_clipboard_record.h"

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <list>
#include <memory>
#include <optional>
#include <stop_token>

namespace kelmar {

// The pictures of backed-up photos, shared by every backup screen. All of them are
// decoded off the GUI thread, one at a time on one decoding thread (the history's
// decoder, with its limits), so a large or hostile photo never stalls the window.
//
// Thumbnails: at most 144 pixels on the longer side, decoded straight from the payload
// (orientation applied), kept for the 100 most recent records within 4 MiB of bitmap
// bytes. Keys are the record's id and payload length, so two payloads of one id get
// separate pictures. Previews: decoded on request, bounded as asked, never kept.
class ClipboardBackupThumbnails final : public QObject {
    Q_OBJECT

public:
    static constexpr int maxPixelSize = 144;
    static constexpr int countLimit = 100;
    static constexpr qint64 costLimit = 4 * 1024 * 1024;

    static ClipboardBackupThumbnails& shared();

    explicit ClipboardBackupThumbnails(QObject* parent = nullptr);

    // The picture when it is decoded; otherwise starts its decoding (once) and gives
    // none. A record without a payload, or one that is no picture, gives none.
    std::optional<QImage> thumbnail(const CloudClipboardRecord& record);

    static QString key(const CloudClipboardRecord& record);

    // A photo's payload decoded at most maxPixelSize on its longer side; nothing when it
    // is no picture or beyond the decoding limit. A preview's decode that is not yet
    // started when the cancellation is requested is skipped.
    QFuture<std::optional<QImage>> decodePreview(const QByteArray& payload, int maxPixelSize,
                                                 std::stop_token cancellation = {});

    int count() const { return static_cast<int>(order_.size()); }
    qint64 cost() const { return cost_; }
    // The thread the pictures are decoded on (made when first needed).
    QThread* decodingThread() { return decoder().decodingThread(); }

Q_SIGNALS:
    void ready(const QString& key);

private:
    void insert(const QString& key, const QImage& image);
    ClipboardThumbnailDecoder& decoder();

    std::unique_ptr<ClipboardThumbnailDecoder> decoder_;
    // Most recent first.
    std::list<QString> order_;
    QHash<QString, std::pair<QImage, std::list<QString>::iterator>> pictures_;
    qint64 cost_ = 0;
    QSet<QString> pending_;
    QSet<QString> failed_;
};

} // namespace kelmar
