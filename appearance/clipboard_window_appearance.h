#pragma once

#include "platform/color_scheme.h"

#include <optional>

class QWidget;

namespace kelmar {

class DesktopAppearance;

// The colour scheme a window is painted in. A window either has a scheme forced on it
// or follows the desktop; a window that follows the desktop is handed to the system
// appearance observer, which repaints it when the desktop switches.
namespace ClipboardWindowAppearance {

// Forces the scheme on the window, or, with none, lets it follow the desktop: clears a
// forced scheme, registers the window with the system appearance observer, starts the
// observer and asks it to refresh.
void apply(QWidget* window, std::optional<ColorScheme> scheme);

// The scheme forced on the window, if any.
std::optional<ColorScheme> forcedScheme(const QWidget* window);
// Lets the window follow the desktop again.
void clearForcedScheme(QWidget* window);
// The scheme the window shows: the forced one, else the desktop's.
ColorScheme effectiveScheme(const QWidget* window, const DesktopAppearance& desktop);

} // namespace ClipboardWindowAppearance

} // namespace kelmar
