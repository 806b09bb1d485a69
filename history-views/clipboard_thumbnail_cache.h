#pragma once

#include "history-views/clipboard_image_load.h"
#include "history/clipboard_record.h"

#include <QCache>
#include <QImage>
#include <QObject>
#include <QUuid>

#include <memory>
#include <optional>
#include <unordered_map>

namespace kelmar {

class ClipboardModel;

// The thumbnails a list's delegate paints: asked for by record and size, loaded in the
// background through the store, and kept for the most recent few hundred records. A
// picture not loaded yet is none (the placeholder shows) and `loaded` tells when it is.
class ClipboardThumbnailCache final : public QObject {
    Q_OBJECT

public:
    static constexpr int keptPictures = 300;

    explicit ClipboardThumbnailCache(ClipboardModel& store, QObject* parent = nullptr);
    ~ClipboardThumbnailCache() override;

    // The picture when it is loaded; otherwise starts its load (once) and gives none.
    // A record without a readable picture stays none.
    std::optional<QImage> thumbnail(const ClipboardRecord& record, int maxPixelSize);
    bool isLoading(const ClipboardRecord& record, int maxPixelSize) const;
    // Forgets every picture and cancels the loads under way (a list put away keeps no
    // image memory).
    void clear();

Q_SIGNALS:
    void loaded(const QUuid& id);

private:
    ClipboardModel& store_;
    // A failed load keeps a null picture, so it is not tried again.
    QCache<QString, QImage> pictures_;
    std::unordered_map<QString, std::unique_ptr<ClipboardImageLoad>> loads_;
};

} // namespace kelmar
