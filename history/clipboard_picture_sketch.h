#pragma once

#include "history/clipboard_image_reader.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QUuid>

#include <list>
#include <optional>

namespace kelmar {

// A picture made small from its whole bitmap while that bitmap was in hand, for a picture
// whose stored bytes Qt decodes whole before scaling (interlaced, 16-bit, grey or
// palette PNG): its rows, the tray and the detail pane are made from the sketch instead,
// so that such a picture is decoded whole once, not again for each size it is shown at.
struct ClipboardPictureSketch final {
    // The longer side a sketch has at most: a detail pane filling most of a large screen.
    static constexpr int pixelSize = 2048;

    // 8-bit colour without interlacing, turned upright: Qt reads it at any smaller size a
    // row at a time.
    QByteArray png;
    int longerSide = 0;
    // The sketch is the picture at its own size, so it serves any size.
    bool whole = false;

    bool isNull() const { return png.isEmpty(); }
    bool covers(int maxPixelSize) const { return !isNull() && (whole || maxPixelSize <= longerSide); }

    // The sketch of the picture of `stored` (the bytes the history keeps) from its whole
    // bitmap as Qt decodes the stored bytes (no orientation applied); null when the stored
    // bytes need none (Qt scales them while reading) or it cannot be encoded.
    static ClipboardPictureSketch of(const ClipboardImageReader& stored, const QImage& wholeBitmap);
};

// The sketches of one history, by item, least recently used going first beyond a total
// size. Safe from any thread (sketches are taken on the decoding thread).
class ClipboardPictureSketches final {
public:
    static constexpr qsizetype totalBytesLimit = 32 * 1024 * 1024;

    void insert(const QUuid& id, ClipboardPictureSketch sketch);
    // The item's sketch when it serves a picture no larger than maxPixelSize.
    std::optional<ClipboardPictureSketch> covering(const QUuid& id, int maxPixelSize);
    void clear();

private:
    struct Entry {
        QUuid id;
        ClipboardPictureSketch sketch;
    };
    using Entries = std::list<Entry>; // most recently used first

    QMutex mutex_;
    Entries entries_;
    QHash<QUuid, Entries::iterator> index_;
    qsizetype totalBytes_ = 0;
};

} // namespace kelmar
