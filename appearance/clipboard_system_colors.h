#pragma once

#include "platform/color_scheme.h"

#include <QColor>

namespace kelmar {

// The standard named colours of the interface, each in a light and a dark variant.
enum class ClipboardSystemColor { green, cyan, blue, orange, yellow, indigo, purple, teal, red, secondaryLabel };

QColor systemColor(ClipboardSystemColor color, ColorScheme scheme);

} // namespace kelmar
