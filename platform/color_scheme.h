#pragma once

namespace kelmar {

// The two colour schemes the desktop and the windows can be painted in.
enum class ColorScheme { light, dark };

} // namespace kelmar
