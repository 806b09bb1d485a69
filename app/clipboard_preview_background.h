#pragma once

#include "platform/color_scheme.h"

#include <QColor>
#include <QString>

#include <optional>

namespace kelmar {

// The panels' backdrop colours.
namespace ClipboardPreviewBackground {

// The strict colour parser of the panels: exactly six hexadecimal digits once white space
// is trimmed and every "#" removed, read as an opaque sRGB colour; nothing otherwise.
std::optional<QColor> color(const QString& text);

// The colour scheme a "solid" backdrop asks for: light above relative luminance 0.5;
// nothing for the other backdrop modes or an unreadable colour.
std::optional<ColorScheme> solidColorScheme(const QString& mode, const QString& hex);

} // namespace ClipboardPreviewBackground

} // namespace kelmar
