#pragma once

#include "history/clipboard_picture_sketch.h"
#include "history/clipboard_secure_storage.h"
#include "platform/expected.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThread>

#include <functional>
#include <optional>
#include <stop_token>

namespace kelmar {

// Opens a sealed payload file into its plain bytes. Called on the decoding thread, so
// it must be safe from any thread (ClipboardSecureStorage::read is).
using ClipboardPayloadReader = std::function<Expected<QByteArray, ClipboardSecureStorageError>(const QString& path)>;

// Opens and decodes image payloads on a thread of its own, one request at a time,
// so that neither the history cipher nor image decoding runs on the GUI thread.
// The object itself belongs to the GUI thread; its work runs on decodingThread().
class ClipboardThumbnailDecoder final : public QObject {
    Q_OBJECT

public:
    explicit ClipboardThumbnailDecoder(QObject* parent = nullptr);
    // Waits for a decode under way; requests still queued are dropped (their futures end cancelled).
    ~ClipboardThumbnailDecoder() override;

    // Decodes image bytes into a bitmap bounded by maxPixelSize, turned upright by the
    // picture's own orientation (EXIF), as ClipboardImageReader::readBounded does. Nothing
    // when the bytes are no image, the picture is beyond the decoding limit (ImageDecodeLimit)
    // or damaged, or the size is below 1.
    static std::optional<QImage> decode(const QByteArray& data, int maxPixelSize);
    // The same; a picture that must be decoded whole to be made smaller also gives its
    // sketch (ClipboardPictureSketch), from the same decode.
    static std::optional<QImage> decode(const QByteArray& data, int maxPixelSize, ClipboardPictureSketch& sketch);

    // Queues one request: open the sealed payload file with readPayload (the history
    // cipher), then decode it at maxPixelSize. A request whose cancellation is requested
    // before it starts, or between opening and decoding, yields nothing. Any failure
    // yields nothing. The future finishes on the decoding thread; await it from the GUI thread.
    // With `sketches`: a sketch kept under `id` that serves the size is decoded instead of
    // the file, and a file decoded whole leaves its sketch there, so that a picture is
    // decoded whole once for all the sizes it is shown at (they must outlive this decoder).
    QFuture<std::optional<QImage>> decodePayload(const QString& payloadPath, int maxPixelSize,
                                                 std::stop_token cancellation,
                                                 ClipboardPayloadReader readPayload = &ClipboardSecureStorage::read,
                                                 ClipboardPictureSketches* sketches = nullptr, const QUuid& id = {});

    // Queues the decoding of bytes already in memory, as decodePayload does with a file.
    QFuture<std::optional<QImage>> decodeBytes(QByteArray data, int maxPixelSize, std::stop_token cancellation = {});

    QThread* decodingThread() { return &thread_; }

private:
    // Runs `work` on the decoding thread; its result finishes the future.
    QFuture<std::optional<QImage>> queue(std::function<std::optional<QImage>()> work);

    QThread thread_;
    QObject* worker_; // lives on thread_; the context of every queued request
};

} // namespace kelmar
