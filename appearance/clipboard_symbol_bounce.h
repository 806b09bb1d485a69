#pragma once

namespace kelmar {

// The bounce a symbol gives when what it shows changes (a pin pinned or unpinned): it
// swells by about a fifth, dips a little below its size and settles, within half a
// second. A view runs its progress from 0 to 1 over `milliseconds` (linearly) and draws
// the symbol scaled by scaleAt(progress) about its centre.
namespace ClipboardSymbolBounce {

inline constexpr int milliseconds = 500;
double scaleAt(double progress);

} // namespace ClipboardSymbolBounce

} // namespace kelmar
