#include "appearance/clipboard_symbol_bounce.h"

#include <algorithm>
#include <cmath>

namespace kelmar::ClipboardSymbolBounce {

double scaleAt(double progress)
{
    const double p = std::clamp(progress, 0.0, 1.0);
    constexpr double pi = 3.14159265358979323846;
    // A damped swing that is back at 1 exactly at the end.
    return 1 + 0.45 * std::sin(2.5 * pi * p) * std::exp(-4 * p) * (1 - p);
}

} // namespace kelmar::ClipboardSymbolBounce
