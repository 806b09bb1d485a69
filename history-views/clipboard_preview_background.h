#pragma once

#include "platform/color_scheme.h"
#include "platform/settings_registry.h"

#include <QColor>
#include <QString>

#include <optional>

namespace kelmar {

// The panels' backdrop settings and colours. A panel's backdrop is stored under its
// preference ("history" or "preview"): "clipboard.<preference>.backgroundMode" and
// "clipboard.<preference>.backgroundColor".
namespace ClipboardPreviewBackground {

// The solid colour a panel uses until another is chosen.
inline constexpr const char* defaultHex = Settings::previewBackgroundColor.fallback;

const Settings::StringSetting& modeSetting(const QString& preference);
const Settings::StringSetting& colorSetting(const QString& preference);
// The stored mode (`defaultMode` when none is stored) and solid colour (`defaultHex`).
QString storedMode(const QString& preference, const QString& defaultMode);
QString storedHex(const QString& preference);

// The strict colour parser of the panels: exactly six characters once white space is
// trimmed and every "#" removed, all hexadecimal digits but for a leading "+" sign, read
// as an opaque sRGB colour; nothing otherwise.
std::optional<QColor> color(const QString& text);

// The colour scheme a "solid" backdrop asks for: light above relative luminance 0.5;
// nothing for the other backdrop modes or an unreadable colour.
std::optional<ColorScheme> solidColorScheme(const QString& mode, const QString& hex);

} // namespace ClipboardPreviewBackground

} // namespace kelmar
