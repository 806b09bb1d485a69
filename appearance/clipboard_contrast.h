#pragma once

#include <QColor>
#include <QList>

namespace kelmar::ClipboardContrast {

// The least contrast a text needs to be read over its background, and a symbol to be
// recognised (the accessibility guideline's figures for body text and graphics).
inline constexpr double forText = 4.5;
inline constexpr double forSymbols = 3.0;

// The relative luminance of a colour (0 black to 1 white), its alpha ignored.
double luminance(const QColor& color);

// The contrast ratio (1 to 21) of a colour, possibly translucent, drawn over an opaque
// background.
double ratio(const QColor& color, const QColor& background);

// The colour as close to itself as it can stay while it reaches `minimum` over every
// one of the backgrounds: first drawn more opaque, then moved towards black (over light
// backgrounds) or white (over dark ones). Unchanged when it already reaches it.
QColor readable(const QColor& color, const QList<QColor>& backgrounds, double minimum);

} // namespace kelmar::ClipboardContrast
