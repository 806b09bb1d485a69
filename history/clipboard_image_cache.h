#pragma once

#include <QHash>
#include <QImage>
#include <QString>
#include <QUuid>

#include <list>
#include <optional>

namespace kelmar {

// An in-memory cache of decoded images, bounded by entry count and by total cost
// (the decoded bitmap's bytes). When a limit is exceeded the least recently used
// entries go first; an entry that alone costs more than the cost limit is not kept.
// GUI thread only.
class ClipboardImageCache final {
public:
    // Full-size previews: one image of at most 12 MiB.
    static constexpr int imageCountLimit = 1;
    static constexpr qsizetype imageTotalCostLimit = 12 * 1024 * 1024;
    // List thumbnails: the 24 most recent within 2 MiB.
    static constexpr int thumbnailCountLimit = 24;
    static constexpr qsizetype thumbnailTotalCostLimit = 2 * 1024 * 1024;

    // A limit of 0 means no limit of that kind.
    ClipboardImageCache(int countLimit, qsizetype totalCostLimit);
    ClipboardImageCache(const ClipboardImageCache&) = delete;
    ClipboardImageCache& operator=(const ClipboardImageCache&) = delete;
    ClipboardImageCache(ClipboardImageCache&&) = default;
    ClipboardImageCache& operator=(ClipboardImageCache&&) = default;
    static ClipboardImageCache makeImageCache() { return {imageCountLimit, imageTotalCostLimit}; }
    static ClipboardImageCache makeThumbnailCache() { return {thumbnailCountLimit, thumbnailTotalCostLimit}; }

    // The key of one record's image at one pixel size: the record's upper-case UUID, "-", the size.
    static QString key(const QUuid& recordID, int pixelSize);
    // Bytes per row of the bitmap times its height.
    static qsizetype cost(const QImage& image);

    // The image under the key, which then counts as most recently used.
    std::optional<QImage> object(const QString& key);
    bool contains(const QString& key) const { return index_.contains(key); }
    // Stores (or replaces) the image under the key with the given cost, then evicts
    // down to the limits.
    void insert(const QString& key, const QImage& image, qsizetype cost);
    void remove(const QString& key);
    void clear();

    int countLimit() const { return countLimit_; }
    qsizetype totalCostLimit() const { return totalCostLimit_; }
    int count() const { return int(entries_.size()); }
    qsizetype totalCost() const { return totalCost_; }

private:
    struct Entry {
        QString key;
        QImage image;
        qsizetype cost = 0;
    };
    using Entries = std::list<Entry>; // most recently used first

    void erase(Entries::iterator entry);
    bool overLimits() const;

    int countLimit_;
    qsizetype totalCostLimit_;
    qsizetype totalCost_ = 0;
    Entries entries_;
    QHash<QString, Entries::iterator> index_;
};

} // namespace kelmar
