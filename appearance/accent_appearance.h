#pragma once

#include <QColor>

namespace kelmar {

// The accent colour of the stored curated theme, whatever the theme mode (the emerald
// of the first theme when none is stored). Tints the placeholders of image items.
namespace AccentAppearance {

QColor currentAccent();

} // namespace AccentAppearance

} // namespace kelmar
