#pragma once

#include <QImage>

#include <optional>

namespace kelmar {

// The application's own artwork ("ClipboardArtwork" in the resources folder), read once
// per process and reduced to at most 128 pixels (64 by 64 points at scale 2).
namespace ClipboardUIArtwork {

// The artwork; none when the resource is missing or unreadable, for the whole run.
const std::optional<QImage>& image();
// The artwork read from a file now (no caching): a drawing (.svg) rendered at 128 x 128,
// or a picture scaled to at most 128 pixels. None when it cannot be read.
std::optional<QImage> read(const QString& path);

} // namespace ClipboardUIArtwork

} // namespace kelmar
