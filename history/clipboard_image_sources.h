#pragma once

#include "history/clipboard_png_conversion.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace kelmar {

// What of one clipboard change may hold its picture, gathered on the GUI thread: the
// local files it names whose names may be pictures, and the image data it offers in the
// order tried (PNG first), up to the first that begins as a picture. Qt's image object
// only where no image data is offered.
struct ClipboardImageSources final {
    QStringList files;
    std::vector<std::pair<QString, QByteArray>> data;
    std::optional<QImage> object;
    // The folder where photos copied on a phone arrive, whose unreadable files ask for access.
    QString sharedPhotoFolder;
    // Why an offered picture was refused before it was gathered.
    std::optional<ClipboardPictureRefusal> refusal;

    bool isEmpty() const { return files.isEmpty() && data.empty() && !object; }
    // Whether there is anything to read, decode or encode (every picture is decoded
    // before it is kept, a PNG too). Such work runs off the GUI thread.
    bool needsConversion() const;
};

// The picture found among the sources, as PNG bytes, and what was learnt on the way.
struct ClipboardImageFound final {
    enum class Origin { none, file, data, object };

    std::optional<QByteArray> png;
    // The picture made small for its rows, when the png is decoded whole to be made smaller.
    ClipboardPictureSketch sketch;
    Origin origin = Origin::none;
    // The image type the data was read as (data only).
    QString dataType;
    // In order: false for each unreadable file in the phone's folder, true once a file
    // gave the picture.
    std::vector<bool> photoAccessNotes;
    // Without a picture: why a picture that was offered was not kept (too large, else
    // damaged); none when nothing offered was a picture.
    std::optional<ClipboardPictureRefusal> refusal;
};

// Whether the bytes are a PNG whose header gives its size (nothing is decoded).
bool isReadablePng(const QByteArray& bytes);

// The first picture of the sources: files first, then the data, then the image object.
// Reads files and decodes; safe on any thread, meant for a worker. The whole change has
// one budget, however many files it names: a file named again (by another name too)
// counts once, at most ImageDecodeLimit::maximumEncodedBytes of files are read, and at
// most ImageDecodeLimit::maximumPixels of stated pictures are decoded; a picture past
// the budget is refused as too large.
ClipboardImageFound findClipboardImage(const ClipboardImageSources& sources);

} // namespace kelmar
