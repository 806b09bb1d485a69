#pragma once

#include <QColor>

namespace kelmar {

// The accent colour of the application's windows as the stored look makes it: the
// curated theme's accent while a curated theme is the look, the custom accent in the
// custom look, and so on; the desktop's accent in its native looks. The name of the
// last curated theme stays stored when another look is chosen, and colours nothing then.
// Tints the placeholders of image items and the prominent parts of the detail panel.
namespace AccentAppearance {

QColor currentAccent();

} // namespace AccentAppearance

} // namespace kelmar
