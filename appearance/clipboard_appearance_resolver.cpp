#include "appearance/clipboard_appearance_resolver.h"

#include "appearance/clipboard_app_theme.h"
#include "appearance/clipboard_color_alpha.h"
#include "appearance/clipboard_hex_color.h"
#include "appearance/clipboard_native_appearance.h"

namespace kelmar {
namespace {

const QString blackGreenMode = QStringLiteral("Black & Green");
const QString blackGreenColor = QStringLiteral("B9F6C7");

ColorScheme schemeOfLuminance(const QString& hex)
{
    return ClipboardHexColor::isLight(hex) ? ColorScheme::light : ColorScheme::dark;
}

} // namespace

ClipboardResolvedAppearance resolveAppearance(const ClipboardAppearanceInputs& inputs)
{
    const ClipboardAppearanceSettings& s = inputs.settings;
    const bool apply = inputs.menu ? s.applyMenu : s.applyApp;
    const bool solidPanel = inputs.panelMode == QStringLiteral("solid");
    // A panel on its "system" backdrop takes the whole theme, as a window does; the other
    // backdrops are the user's own choice for the panel and keep it.
    const bool themedSurface = !inputs.panelMode || *inputs.panelMode == u"system";
    const bool custom = apply && s.mode == u"Custom" && themedSurface;
    // The see-through backdrops, on which the desktop shows through a tinted material.
    const bool glassPanel = inputs.panelMode == u"transparent" || inputs.panelMode == u"desktop";
    const ClipboardAppTheme theme = ClipboardAppTheme::resolve(s.themeName);
    const ColorScheme themeScheme = theme.scheme();
    const std::optional<ClipboardNativeAppearance> native = ClipboardNativeAppearance::resolve(s.mode);

    ClipboardResolvedAppearance out;
    out.curated = themedSurface && apply && (s.mode == u"System" || s.mode == u"Curated");
    out.blackGreen = apply && s.mode == blackGreenMode;

    // The native palette, for windows and for panels in the "system" backdrop mode.
    if ((!inputs.panelMode || *inputs.panelMode == u"system") && native) {
        const ColorScheme scheme =
            *native == ClipboardNativeAppearance::system ? inputs.observedScheme : inputs.systemScheme;
        out.nativePalette = ClipboardNativePalette::resolve(*native, scheme);
    }

    // The scheme the content prefers.
    if (solidPanel)
        out.preferredScheme = schemeOfLuminance(inputs.panelHex);
    else if (out.curated)
        out.preferredScheme = themeScheme;
    // A glass panel takes its theme's light or dark, though not its colours: beside a
    // panel or window in a dark theme it is dark too.
    else if (glassPanel && apply && (s.mode == u"System" || s.mode == u"Curated"))
        out.preferredScheme = themeScheme;
    else if (glassPanel && apply && s.mode == u"Custom" && s.useMenuBackground)
        out.preferredScheme = schemeOfLuminance(s.menuBackground);
    else if (!native && custom && inputs.menu && s.useMenuBackground)
        out.preferredScheme = schemeOfLuminance(s.menuBackground);
    else if (!native)
        out.preferredScheme = out.blackGreen ? std::optional(ColorScheme::dark) : std::nullopt;
    else if (apply && *native == ClipboardNativeAppearance::light)
        out.preferredScheme = ColorScheme::light;
    else if (apply && *native == ClipboardNativeAppearance::dark)
        out.preferredScheme = ColorScheme::dark;

    // The mode's own window scheme.
    if (s.mode == u"Native Light" || s.mode == u"Light")
        out.effectiveWindowScheme = ColorScheme::light;
    else if (s.mode == u"Native Dark" || s.mode == u"Dark" || s.mode == blackGreenMode)
        out.effectiveWindowScheme = ColorScheme::dark;
    else if (s.mode == u"Custom")
        out.effectiveWindowScheme = schemeOfLuminance(s.background);

    // The scheme forced on the hosting window.
    if (solidPanel)
        out.windowScheme = out.preferredScheme;
    else if (inputs.menu)
        out.windowScheme = std::nullopt;
    else if (out.curated)
        out.windowScheme = themeScheme;
    else if (!s.applyApp)
        out.windowScheme = std::nullopt;
    else
        out.windowScheme = out.effectiveWindowScheme;

    // The background fill.
    if (inputs.panelMode && !custom && !(out.blackGreen && themedSurface))
        out.background = solidPanel ? ClipboardHexColor::color(inputs.panelHex) : QColor(Qt::transparent);
    else if (out.nativePalette)
        out.background = out.nativePalette->background;
    else if (out.blackGreen)
        out.background = QColor(Qt::black);
    else if (!custom)
        out.background = QColor(Qt::transparent);
    else if (inputs.menu)
        out.background = s.useMenuBackground ? ClipboardHexColor::color(s.menuBackground) : QColor(Qt::transparent);
    else
        out.background = s.useBackground ? ClipboardHexColor::color(s.background) : QColor(Qt::transparent);

    // Accent colour and tint; the tint takes the custom colour only while its switch is on.
    const QString customAccent = inputs.menu ? s.menuAccent : s.accent;
    const bool useCustomAccent = inputs.menu ? s.useMenuAccent : s.useAccent;
    if (out.curated) {
        out.accentColor = out.tint = theme.accent();
    } else if (out.blackGreen) {
        out.accentColor = out.tint = ClipboardAppTheme::hexColor(blackGreenColor);
    } else if (apply && s.mode == u"Custom") {
        // The accent is the one custom colour every backdrop keeps: it marks what is
        // chosen or pointed at, and reads on a clear or solid panel as on the theme's own.
        out.accentColor = ClipboardHexColor::color(customAccent);
        if (useCustomAccent)
            out.tint = ClipboardHexColor::color(customAccent);
    }

    // The default text colour.
    if (solidPanel)
        out.foreground = ClipboardHexColor::isLight(inputs.panelHex) ? QColor(Qt::black) : QColor(Qt::white);
    else if (out.curated)
        out.foreground = ClipboardAppTheme::hexColor(theme == ClipboardAppTheme::paper    ? QStringLiteral("1C1917")
                                                     : theme == ClipboardAppTheme::nordic ? QStringLiteral("192B3D")
                                                                                          : QStringLiteral("F5F7FA"));
    else if (out.nativePalette)
        out.foreground = out.nativePalette->text;
    else if (out.blackGreen)
        out.foreground = ClipboardAppTheme::hexColor(blackGreenColor);
    else if (custom && s.useText && (!inputs.menu || s.useMenuBackground))
        out.foreground = ClipboardHexColor::color(s.text);

    if (out.curated)
        out.curatedBackdrop = ClipboardCuratedBackdrop{theme.base(), theme == ClipboardAppTheme::royal ? 0.68 : 0.93,
                                                       theme.accent(), theme.sheen()};
    out.vibrancy = inputs.panelMode == QStringLiteral("transparent") || inputs.panelMode == QStringLiteral("desktop");
    if (out.curated)
        out.sheen = theme.sheen();

    // The colours published to the views inside.
    if (out.nativePalette)
        out.surface = out.nativePalette->surface;
    else if (custom && s.useCards)
        out.surface = ClipboardHexColor::color(s.cards);

    if (out.nativePalette)
        out.card = out.nativePalette->card;
    else if (out.curated)
        out.card = withAlpha(theme.card(), 0.65);
    else if (custom && s.useCards)
        out.card = ClipboardHexColor::color(s.cards);

    if (out.nativePalette)
        out.border = out.nativePalette->border;
    else if (out.curated)
        out.border = withAlpha(theme.sheen(), 0.22);
    else if (custom && s.useBorders)
        out.border = ClipboardHexColor::color(s.borders);

    return out;
}

std::optional<int> appearanceTransitionMilliseconds(const ClipboardAppearanceInputs& before,
                                                    const ClipboardAppearanceInputs& after)
{
    if (after.reduceMotion)
        return std::nullopt;
    if (before.settings.themeName != after.settings.themeName)
        return 380;
    const bool applyBefore = before.menu ? before.settings.applyMenu : before.settings.applyApp;
    const bool applyAfter = after.menu ? after.settings.applyMenu : after.settings.applyApp;
    if (applyBefore != applyAfter)
        return 250;
    return std::nullopt;
}

} // namespace kelmar
