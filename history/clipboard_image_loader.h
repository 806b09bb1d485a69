#pragma once

#include "history/clipboard_image_cache.h"
#include "history/clipboard_record.h"
#include "history/clipboard_thumbnail_decoder.h"

#include <QImage>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stop_token>

namespace kelmar {

// How a requested pixel size is taken: full previews are at least 1 pixel,
// thumbnails take the size as asked.
enum class ClipboardImageSizing { preview, thumbnail };

// Loads a bounded-size image of an image record through a cache. Runs on the GUI
// thread; the payload file at payloadPath is opened (with readPayload) and decoded
// by the decoder on its own thread.
//
// Yields nothing for a record that is not an image or has no payload file, for a
// missing payloadPath, for a payload that cannot be opened or is no image, and for a
// load whose cancellation was requested before it finished; such loads cache nothing.
// A result is stored in the cache under ClipboardImageCache::key(record id, size); when
// another load stored one meanwhile, that image is returned instead. A repeat request
// is served from the cache without opening the file, and with `sketches` a picture's
// sketch serves the sizes it covers (ClipboardThumbnailDecoder::decodePayload).
//
// The cache and the decoder must belong to the same owner: when the decoder is gone by
// the time the decode finishes, the load yields nothing and touches neither.
QCoro::Task<std::optional<QImage>> loadClipboardImage(ClipboardRecord record, std::optional<QString> payloadPath,
                                                      int maxPixelSize, ClipboardImageSizing sizing,
                                                      ClipboardThumbnailDecoder& decoder, ClipboardImageCache& cache,
                                                      std::stop_token cancellation = {},
                                                      ClipboardPayloadReader readPayload = &ClipboardSecureStorage::read,
                                                      ClipboardPictureSketches* sketches = nullptr);

} // namespace kelmar
