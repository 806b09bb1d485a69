#pragma once

#include "appearance/clipboard_native_appearance.h"
#include "platform/color_scheme.h"

#include <QColor>

namespace kelmar {

// The six colours of a native look in one colour scheme.
struct ClipboardNativePalette final {
    QColor background;
    QColor surface;
    QColor card;
    QColor border;
    QColor text;
    QColor secondaryText;

    bool operator==(const ClipboardNativePalette&) const = default;

    // The dark palette for the dark look, or for the system look in the dark scheme;
    // the light palette otherwise.
    static ClipboardNativePalette resolve(ClipboardNativeAppearance look, ColorScheme scheme);
    static ClipboardNativePalette light();
    static ClipboardNativePalette dark();
};

} // namespace kelmar
