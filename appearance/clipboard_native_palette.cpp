/*
 * Picks one of two fixed six-colour palettes for a look and colour scheme, each built from hex
 * strings through ClipboardHexColor::color.
 */
#include "appearance/clipboard_native_palette.h"

#include "appearance/clipboard_hex_color.h"

namespace kelmar {

ClipboardNativePalette ClipboardNativePalette::resolve(ClipboardNativeAppearance look, ColorScheme scheme)
{
    // Only the dark look, or the system look while the scheme is dark, gives dark; the light look
    // stays light even in a dark scheme.
    const bool useDark = look == ClipboardNativeAppearance::dark
        || (look == ClipboardNativeAppearance::system && scheme == ColorScheme::dark);
    return useDark ? dark() : light();
}

ClipboardNativePalette ClipboardNativePalette::light()
{
    using ClipboardHexColor::color;
    // The braces follow the field order: background, surface, card, border, text, secondary text.
    return {color(QStringLiteral("F5F5F7")), color(QStringLiteral("EFEFF2")), color(QStringLiteral("FFFFFF")),
            color(QStringLiteral("D8D8DC")), color(QStringLiteral("1D1D1F")), color(QStringLiteral("6E6E73"))};
}

ClipboardNativePalette ClipboardNativePalette::dark()
{
    using ClipboardHexColor::color;
    return {color(QStringLiteral("1C1C1C")), color(QStringLiteral("232323")), color(QStringLiteral("2C2C2C")),
            color(QStringLiteral("383838")), color(QStringLiteral("F5F5F7")), color(QStringLiteral("A1A1AA"))};
}

} // namespace kelmar
