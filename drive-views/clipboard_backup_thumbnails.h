#pragma once

#include "history/cloud_clipboard_record.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <list>
#include <optional>

namespace kelmar {

// The thumbnails of backed-up photos, shared by every backup screen: at most 144 pixels
// on the longer side, decoded straight from the payload (orientation applied) on a
// worker thread so a large photo never stalls the window, and kept for the 100 most
// recent records within 4 MiB of bitmap bytes. Keys are the record's id and payload
// length, so two payloads of one id get separate pictures.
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
    // The decoding itself (any thread): nothing when the bytes are no picture.
    static std::optional<QImage> decode(const QByteArray& payload);

    int count() const { return static_cast<int>(order_.size()); }
    qint64 cost() const { return cost_; }

Q_SIGNALS:
    void ready(const QString& key);

private:
    void insert(const QString& key, const QImage& image);

    // Most recent first.
    std::list<QString> order_;
    QHash<QString, std::pair<QImage, std::list<QString>::iterator>> pictures_;
    qint64 cost_ = 0;
    QSet<QString> pending_;
    QSet<QString> failed_;
};

} // namespace kelmar
