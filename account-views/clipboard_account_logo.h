#pragma once

#include <QPixmap>

#include <optional>

namespace kelmar {

// The account mark of the account box and the guide's account card: the drawing
// "KelmarAccountLogo.svg" of the resources folder, rendered square at a size for a
// screen's pixel ratio. Nothing when the drawing is missing or unreadable, so the
// views can leave it out or show their stand-in.
namespace ClipboardAccountLogo {

std::optional<QPixmap> pixmap(int size, qreal devicePixelRatio);

} // namespace ClipboardAccountLogo
} // namespace kelmar
