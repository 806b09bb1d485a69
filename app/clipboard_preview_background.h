#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace kelmar {

// The panels' backdrop colours.
namespace ClipboardPreviewBackground {

// The strict colour parser of the panels: exactly six hexadecimal digits once white space
// is trimmed and every "#" removed, read as an opaque sRGB colour; nothing otherwise.
std::optional<QColor> color(const QString& text);

} // namespace ClipboardPreviewBackground

} // namespace kelmar
