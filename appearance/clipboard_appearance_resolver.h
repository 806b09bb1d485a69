#pragma once

#include "appearance/clipboard_appearance_settings.h"
#include "appearance/clipboard_native_palette.h"
#include "platform/color_scheme.h"

#include <QColor>
#include <QString>

#include <optional>

namespace kelmar {

// Everything a window's or panel's look is derived from.
struct ClipboardAppearanceInputs final {
    bool menu = false;                    // a menu-bar panel rather than a window
    std::optional<QString> panelMode;     // the panel's backdrop mode; none for windows
    QString panelHex = QStringLiteral("202124"); // the panel's solid colour
    ClipboardAppearanceSettings settings;
    bool reduceMotion = false;
    ColorScheme systemScheme = ColorScheme::light;   // the scheme the desktop shows now
    ColorScheme observedScheme = ColorScheme::light; // the system appearance observer's resolved scheme

    bool operator==(const ClipboardAppearanceInputs&) const = default;
};

// The curated backdrop: a vibrancy layer, the theme's base colour at an opacity and
// the ambient glow in the theme's accent and sheen.
struct ClipboardCuratedBackdrop final {
    QColor base;
    double baseOpacity = 0.93;
    QColor accent;
    QColor sheen;

    bool operator==(const ClipboardCuratedBackdrop&) const = default;
};

// The look derived from the inputs. An absent colour means the desktop's own value
// (its accent colour, its primary text colour) or, for the surface, card and border,
// that no themed value is published.
struct ClipboardResolvedAppearance final {
    bool curated = false;
    bool blackGreen = false;
    std::optional<ClipboardNativePalette> nativePalette;
    std::optional<ColorScheme> preferredScheme;       // the scheme the content prefers
    std::optional<ColorScheme> windowScheme;          // the scheme forced on the window
    std::optional<ColorScheme> effectiveWindowScheme; // the mode's own window scheme
    QColor background{Qt::transparent};               // transparent: nothing painted
    std::optional<QColor> accentColor;
    std::optional<QColor> tint;
    std::optional<QColor> foreground;
    std::optional<ClipboardCuratedBackdrop> curatedBackdrop;
    bool vibrancy = false;
    std::optional<QColor> sheen;
    std::optional<QColor> surface;
    std::optional<QColor> card;
    std::optional<QColor> border;

    bool operator==(const ClipboardResolvedAppearance&) const = default;
};

// The look of a surface for the given inputs; a pure function of them.
ClipboardResolvedAppearance resolveAppearance(const ClipboardAppearanceInputs& inputs);

// How long the change from one set of inputs to the next animates, in milliseconds:
// 380 when the curated theme name changed, 250 when the apply switch changed, none
// otherwise and always none with reduced motion.
std::optional<int> appearanceTransitionMilliseconds(const ClipboardAppearanceInputs& before,
                                                    const ClipboardAppearanceInputs& after);

} // namespace kelmar
