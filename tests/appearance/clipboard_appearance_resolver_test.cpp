/*
 * Tests resolveAppearance, which turns ClipboardAppearanceInputs into a
 * ClipboardResolvedAppearance, and appearanceTransitionMilliseconds. The inputs are the stored
 * settings, whether the surface is a tray panel, that panel's backdrop mode and hex, the observed
 * and system schemes, and reduced motion. Two small builders make window or panel inputs, and each
 * test compares the resolved fields against theme colours or exact hex values. Windows take their
 * colours from the mode. Panels take a theme's colours only on the "system" backdrop:
 * "transparent" and "desktop" stay glass, and "solid" follows the panel hex by its luminance.
 */
#include "appearance/clipboard_appearance_resolver.h"
#include "appearance/clipboard_app_theme.h"
#include "appearance/clipboard_hex_color.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace kelmar {
namespace {

QColor hex(const char* text)
{
    // Text is given without a leading '#', as every call here shows.
    return ClipboardHexColor::color(QString::fromLatin1(text));
}

QColor withOpacity(QColor color, double opacity)
{
    // The colour is copied and only its alpha changes, so 0.65 compares equal to a resolved colour
    // at that opacity.
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

ClipboardAppearanceInputs window(const char* mode)
{
    // Only the mode is set, and every other field keeps its default, including menu being false.
    ClipboardAppearanceInputs inputs;
    inputs.settings.mode = QString::fromUtf8(mode);
    return inputs;
}

ClipboardAppearanceInputs panel(const char* panelMode, const char* panelHex = "202124")
{
    // Menu is set with a backdrop and hex, while the mode is left at its default for each test to
    // set.
    ClipboardAppearanceInputs inputs;
    inputs.menu = true;
    inputs.panelMode = QString::fromLatin1(panelMode);
    inputs.panelHex = QString::fromLatin1(panelHex);
    return inputs;
}

TEST(AppearanceResolver, NativeSystemWindowFollowsTheObservedScheme)
{
    ClipboardAppearanceInputs inputs = window("Native System");
    // The observed scheme wins over the system scheme here: dark is observed and light reported,
    // and the palette is dark.
    inputs.observedScheme = ColorScheme::dark;
    inputs.systemScheme = ColorScheme::light;
    const auto look = resolveAppearance(inputs);
    // Neither scheme is forced, so Native System leaves the choice to the desktop while still
    // supplying colours.
    EXPECT_EQ(look.preferredScheme, std::nullopt);
    EXPECT_EQ(look.windowScheme, std::nullopt);
    EXPECT_EQ(look.nativePalette, ClipboardNativePalette::dark());
    EXPECT_EQ(look.background, hex("1C1C1C"));
    EXPECT_EQ(look.foreground, hex("F5F5F7"));
    EXPECT_EQ(look.surface, hex("232323"));
    EXPECT_EQ(look.card, hex("2C2C2C"));
    EXPECT_EQ(look.border, hex("383838"));
    EXPECT_FALSE(look.curatedBackdrop.has_value());
    EXPECT_EQ(look.accentColor, std::nullopt);
    EXPECT_EQ(look.tint, std::nullopt);
    EXPECT_EQ(look.sheen, std::nullopt);
}

TEST(AppearanceResolver, CuratedLightThemeWindow)
{
    // "System" is treated as the curated mode too, so both names must resolve alike.
    for (const char* mode : {"Curated", "System"}) {
        ClipboardAppearanceInputs inputs = window(mode);
        inputs.settings.themeName = QStringLiteral("Warm Ivory Pro");
        // "Warm Ivory Pro" is expected to resolve to the paper theme.
        const auto look = resolveAppearance(inputs);
        const ClipboardAppTheme paper = ClipboardAppTheme::paper;
        EXPECT_TRUE(look.curated) << mode;
        EXPECT_EQ(look.preferredScheme, ColorScheme::light) << mode;
        EXPECT_EQ(look.windowScheme, ColorScheme::light) << mode;
        EXPECT_EQ(look.foreground, hex("1C1917")) << mode;
        ASSERT_TRUE(look.curatedBackdrop) << mode;
        // The backdrop pairs the base at 0.93 with the accent and sheen. The card is at 0.65 and
        // the border is the sheen at 0.22.
        EXPECT_EQ(*look.curatedBackdrop, (ClipboardCuratedBackdrop{paper.base(), 0.93, paper.accent(), paper.sheen()}));
        EXPECT_EQ(look.card, withOpacity(paper.card(), 0.65)) << mode;
        EXPECT_EQ(look.border, withOpacity(paper.sheen(), 0.22)) << mode;
        EXPECT_EQ(look.surface, std::nullopt) << mode;
        EXPECT_EQ(look.accentColor, paper.accent()) << mode;
        EXPECT_EQ(look.tint, paper.accent()) << mode;
        EXPECT_EQ(look.sheen, paper.sheen()) << mode;
        // The window background stays clear because the curated backdrop paints instead.
        EXPECT_EQ(look.background.alpha(), 0) << mode;
    }
}

TEST(AppearanceResolver, CuratedBackdropOpacityAndForegroundPerTheme)
{
    ClipboardAppearanceInputs inputs = window("Curated");
    inputs.settings.themeName = QStringLiteral("Sonoma Sapphire");
    auto look = resolveAppearance(inputs);
    // Opacity and foreground vary by theme: Sonoma Sapphire uses 0.68 with light text, and Nordic
    // Frost uses 0.93 with dark text.
    EXPECT_EQ(look.curatedBackdrop->baseOpacity, 0.68);
    EXPECT_EQ(look.foreground, hex("F5F7FA"));
    EXPECT_EQ(look.windowScheme, ColorScheme::dark);
    inputs.settings.themeName = QStringLiteral("Nordic Frost");
    look = resolveAppearance(inputs);
    EXPECT_EQ(look.foreground, hex("192B3D"));
    EXPECT_EQ(look.curatedBackdrop->baseOpacity, 0.93);
}

TEST(AppearanceResolver, WithTheAppSwitchOffOnlyTheNativePaletteRemains)
{
    ClipboardAppearanceInputs inputs = window("Native Dark");
    // With the app switch off, a native mode still yields its palette but forces no scheme.
    inputs.settings.applyApp = false;
    auto look = resolveAppearance(inputs);
    EXPECT_EQ(look.nativePalette, ClipboardNativePalette::dark());
    EXPECT_EQ(look.background, hex("1C1C1C"));
    EXPECT_EQ(look.preferredScheme, std::nullopt);
    EXPECT_EQ(look.windowScheme, std::nullopt);

    inputs = window("Curated");
    inputs.settings.applyApp = false;
    look = resolveAppearance(inputs);
    // A curated mode with the switch off yields nothing at all.
    EXPECT_FALSE(look.curated);
    EXPECT_FALSE(look.curatedBackdrop.has_value());
    EXPECT_EQ(look.background.alpha(), 0);
    EXPECT_EQ(look.windowScheme, std::nullopt);
    EXPECT_EQ(look.foreground, std::nullopt);
}

TEST(AppearanceResolver, CustomAccentWithItsSwitchOffStillSetsTheAccentButNotTheTint)
{
    ClipboardAppearanceInputs inputs = window("Custom");
    inputs.settings.accent = QStringLiteral("FF0000");
    inputs.settings.useAccent = false;
    const auto look = resolveAppearance(inputs);
    // The accent colour survives the switch being off, and only the tint is dropped. The other
    // colours come from the default custom settings.
    EXPECT_EQ(look.accentColor, hex("FF0000"));
    EXPECT_EQ(look.tint, std::nullopt);
    EXPECT_EQ(look.background, hex("202027"));
    EXPECT_EQ(look.foreground, hex("F5F5F7"));
    EXPECT_EQ(look.surface, hex("34343D"));
    EXPECT_EQ(look.card, hex("34343D"));
    EXPECT_EQ(look.border, hex("696979"));
}

TEST(AppearanceResolver, CustomWhiteBackgroundForcesALightWindowWithoutAPreference)
{
    ClipboardAppearanceInputs inputs = window("Custom");
    // Each use switch is off, yet the white background still sets a light window scheme while
    // forcing no preference or colours.
    inputs.settings.background = QStringLiteral("FFFFFF");
    inputs.settings.useCards = false;
    inputs.settings.useBorders = false;
    inputs.settings.useBackground = false;
    const auto look = resolveAppearance(inputs);
    EXPECT_EQ(look.windowScheme, ColorScheme::light);
    EXPECT_EQ(look.preferredScheme, std::nullopt);
    EXPECT_EQ(look.background.alpha(), 0);
    EXPECT_EQ(look.surface, std::nullopt);
    EXPECT_EQ(look.card, std::nullopt);
    EXPECT_EQ(look.border, std::nullopt);
}

TEST(AppearanceResolver, CustomPanelUsesTheMenuColours)
{
    ClipboardAppearanceInputs inputs;
    inputs.menu = true;
    inputs.settings.mode = QStringLiteral("Custom");
    inputs.settings.menuBackground = QStringLiteral("112233");
    inputs.settings.menuAccent = QStringLiteral("445566");
    inputs.settings.useMenuAccent = false;
    auto look = resolveAppearance(inputs);
    // On a panel, Custom uses the menu background and accent rather than the window ones, and
    // never forces the window scheme.
    EXPECT_EQ(look.background, hex("112233"));
    EXPECT_EQ(look.accentColor, hex("445566"));
    EXPECT_EQ(look.tint, std::nullopt);
    EXPECT_EQ(look.windowScheme, std::nullopt);
    // With applyMenu off, the custom menu colours are withheld from the panel entirely.
    inputs.settings.applyMenu = false;
    look = resolveAppearance(inputs);
    EXPECT_EQ(look.background.alpha(), 0);
    EXPECT_EQ(look.accentColor, std::nullopt);
}

TEST(AppearanceResolver, SolidPanelsChooseTheirSchemeByLuminance)
{
    // A white solid panel prefers light with black text, and a dark one prefers dark with white
    // text.
    auto look = resolveAppearance(panel("solid", "FFFFFF"));
    EXPECT_EQ(look.preferredScheme, ColorScheme::light);
    EXPECT_EQ(look.windowScheme, ColorScheme::light);
    EXPECT_EQ(look.foreground, QColor(Qt::black));
    EXPECT_EQ(look.background, QColor(Qt::white));
    look = resolveAppearance(panel("solid", "202124"));
    EXPECT_EQ(look.preferredScheme, ColorScheme::dark);
    EXPECT_EQ(look.windowScheme, ColorScheme::dark);
    EXPECT_EQ(look.foreground, QColor(Qt::white));
    EXPECT_EQ(look.background, hex("202124"));
    // A solid panel paints its own colour, so it gets no vibrancy.
    EXPECT_FALSE(look.vibrancy);
}

TEST(AppearanceResolver, TransparentPanelsShowTheMaterialOnAClearBackground)
{
    // Glass backdrops show vibrancy on a clear background with no native palette, even under
    // Native Dark.
    for (const char* mode : {"transparent", "desktop"}) {
        ClipboardAppearanceInputs inputs = panel(mode);
        inputs.settings.mode = QStringLiteral("Native Dark");
        const auto look = resolveAppearance(inputs);
        EXPECT_TRUE(look.vibrancy) << mode;
        EXPECT_EQ(look.background.alpha(), 0) << mode;
        EXPECT_EQ(look.windowScheme, std::nullopt) << mode;
        EXPECT_FALSE(look.nativePalette.has_value()) << mode;
    }
    // On the system backdrop the native light palette applies, but the background is still left
    // clear.
    ClipboardAppearanceInputs system = panel("system");
    system.settings.mode = QStringLiteral("Native Light");
    const auto look = resolveAppearance(system);
    EXPECT_EQ(look.nativePalette, ClipboardNativePalette::light());
    EXPECT_EQ(look.background.alpha(), 0);
    EXPECT_EQ(look.foreground, hex("1D1D1F"));
    EXPECT_EQ(look.preferredScheme, ColorScheme::light);
}

TEST(AppearanceResolver, CuratedThemesReachAPanelOnlyOnItsSystemBackdrop)
{
    ClipboardAppearanceInputs inputs = panel("system");
    inputs.settings.mode = QStringLiteral("Curated");
    inputs.settings.themeName = QStringLiteral("Crimson Rose");
    const ClipboardAppTheme theme = ClipboardAppTheme::resolve(inputs.settings.themeName);
    auto look = resolveAppearance(inputs);
    EXPECT_TRUE(look.curated);
    ASSERT_TRUE(look.curatedBackdrop.has_value());
    EXPECT_EQ(look.curatedBackdrop->base, theme.base());
    EXPECT_EQ(look.sheen, theme.sheen());
    EXPECT_EQ(look.preferredScheme, theme.scheme());
    EXPECT_EQ(look.foreground, hex("F5F7FA"));
    // The scheme is preferred rather than forced: the window scheme stays unset.
    EXPECT_EQ(look.background.alpha(), 0); // the backdrop is the curated one
    EXPECT_EQ(look.windowScheme, std::nullopt);

    inputs.settings.applyMenu = false;
    EXPECT_FALSE(resolveAppearance(inputs).curated);
    inputs.settings.applyMenu = true;
    // Every non-system backdrop drops the curated look and all of its colours.
    for (const char* mode : {"solid", "transparent", "desktop"}) {
        inputs.panelMode = QString::fromLatin1(mode);
        look = resolveAppearance(inputs);
        EXPECT_FALSE(look.curated) << mode;
        EXPECT_FALSE(look.curatedBackdrop.has_value()) << mode;
        EXPECT_EQ(look.sheen, std::nullopt) << mode;
        EXPECT_EQ(look.card, std::nullopt) << mode;
        EXPECT_EQ(look.border, std::nullopt) << mode;
    }
}

TEST(AppearanceResolver, CustomThemeTakesTheWholePanelOnItsSystemBackdropOnly)
{
    ClipboardAppearanceInputs inputs = panel("system");
    inputs.settings.mode = QStringLiteral("Custom");
    inputs.settings.menuBackground = QStringLiteral("1E1B2E");
    inputs.settings.text = QStringLiteral("FFFFFF");
    inputs.settings.menuAccent = QStringLiteral("FF7A59");
    // The custom theme fills the panel with its background, text and accent, and prefers dark for
    // this background.
    auto look = resolveAppearance(inputs);
    EXPECT_EQ(look.background, hex("1E1B2E"));
    EXPECT_EQ(look.foreground, hex("FFFFFF"));
    EXPECT_EQ(look.preferredScheme, ColorScheme::dark);
    EXPECT_EQ(look.tint, hex("FF7A59"));

    // Without its own background the theme's text colour is not laid over the desktop's.
    inputs.settings.useMenuBackground = false;
    look = resolveAppearance(inputs);
    EXPECT_EQ(look.background.alpha(), 0);
    EXPECT_EQ(look.foreground, std::nullopt);
    inputs.settings.useMenuBackground = true;

    for (const char* mode : {"transparent", "desktop"}) {
        inputs.panelMode = QString::fromLatin1(mode);
        // Glass backdrops keep the material, so neither the custom background nor its text is
        // applied.
        look = resolveAppearance(inputs);
        EXPECT_EQ(look.background.alpha(), 0) << mode;
        EXPECT_EQ(look.foreground, std::nullopt) << mode;
        EXPECT_TRUE(look.vibrancy) << mode;
    }
    // A solid panel follows panelHex rather than the menu background, so white gives black text.
    inputs.panelMode = QStringLiteral("solid");
    inputs.panelHex = QStringLiteral("FFFFFF");
    look = resolveAppearance(inputs);
    EXPECT_EQ(look.background, QColor(Qt::white));
    EXPECT_EQ(look.foreground, QColor(Qt::black));
}

TEST(AppearanceResolver, ACustomAccentReachesEveryPanelBackdrop)
{
    struct Case {
        const char* backdrop;
        bool useMenuAccent;
    };
    // These cases cover every backdrop with the menu accent switch on, and two backdrops with it
    // off.
    for (const Case c : {Case{"system", true}, Case{"transparent", true}, Case{"desktop", true}, Case{"solid", true},
                         Case{"transparent", false}, Case{"solid", false}}) {
        ClipboardAppearanceInputs inputs = panel(c.backdrop);
        inputs.settings.mode = QStringLiteral("Custom");
        inputs.settings.menuAccent = QStringLiteral("FF7A59");
        inputs.settings.accent = QStringLiteral("123456"); // the windows' accent, not the panels'
        inputs.settings.useMenuAccent = c.useMenuAccent;
        const auto look = resolveAppearance(inputs);
        SCOPED_TRACE(::testing::Message() << c.backdrop << (c.useMenuAccent ? " with" : " without") << " its switch");
        EXPECT_EQ(look.accentColor, hex("FF7A59"));
        // The tint follows the switch, on every backdrop alike.
        EXPECT_EQ(look.tint, c.useMenuAccent ? std::optional(hex("FF7A59")) : std::nullopt);
        // Only the accent: a panel on its own backdrop keeps its own background and text.
        if (std::string_view(c.backdrop) != "system") {
            // Non-system backdrops never take a card colour from the custom theme.
            EXPECT_FALSE(look.card.has_value());
        }
        // With the theme off for the tray, the panel keeps the desktop's accent.
        inputs.settings.applyMenu = false;
        EXPECT_EQ(resolveAppearance(inputs).accentColor, std::nullopt);
    }
}

TEST(AppearanceResolver, AGlassPanelTakesItsThemesLightOrDarkButNotItsColours)
{
    struct Case {
        const char* name;
        const char* mode;
        const char* theme;
        const char* menuBackground;
        bool useMenuBackground;
        bool applyMenu;
        std::optional<ColorScheme> scheme;
    };
    // The expected scheme comes from the curated theme or from the custom background's lightness.
    // It is unset when the custom background is switched off or the theme is kept off the tray.
    const Case cases[] = {
        {"a dark curated theme", "Curated", "Crimson Rose", "202027", true, true, ColorScheme::dark},
        {"a light curated theme", "Curated", "Warm Ivory Pro", "202027", true, true, ColorScheme::light},
        {"the older name of the curated mode", "System", "Nordic Frost", "202027", true, true, ColorScheme::light},
        {"a custom theme on a light background", "Custom", "", "F4F4F4", true, true, ColorScheme::light},
        {"a custom theme on a dark background", "Custom", "", "101018", true, true, ColorScheme::dark},
        {"a custom theme without its background", "Custom", "", "F4F4F4", false, true, std::nullopt},
        {"a theme kept off the tray", "Curated", "Crimson Rose", "202027", true, false, std::nullopt},
        {"native light", "Native Light", "", "202027", true, true, ColorScheme::light},
    };
    for (const Case& c : cases) {
        for (const char* backdrop : {"transparent", "desktop"}) {
            SCOPED_TRACE(::testing::Message() << c.name << " on " << backdrop);
            ClipboardAppearanceInputs inputs = panel(backdrop);
            inputs.settings.mode = QString::fromUtf8(c.mode);
            inputs.settings.themeName = QString::fromUtf8(c.theme);
            inputs.settings.menuBackground = QString::fromUtf8(c.menuBackground);
            inputs.settings.useMenuBackground = c.useMenuBackground;
            inputs.settings.applyMenu = c.applyMenu;
            const auto look = resolveAppearance(inputs);
            // A glass panel keeps only the light or dark choice from its theme and none of its
            // colours.
            EXPECT_EQ(look.preferredScheme, c.scheme);
            // Still glass: the material on a clear background, no curated backdrop or card.
            EXPECT_TRUE(look.vibrancy);
            EXPECT_EQ(look.background.alpha(), 0);
            EXPECT_FALSE(look.curatedBackdrop.has_value());
            EXPECT_FALSE(look.card.has_value());
            EXPECT_EQ(look.windowScheme, std::nullopt);
        }
    }
}

TEST(AppearanceResolver, BlackAndGreen)
{
    const auto look = resolveAppearance(window("Black & Green"));
    // Black & Green uses one green for text, accent and tint over pure black, and forces dark.
    EXPECT_TRUE(look.blackGreen);
    EXPECT_EQ(look.background, QColor(Qt::black));
    EXPECT_EQ(look.foreground, hex("B9F6C7"));
    EXPECT_EQ(look.accentColor, hex("B9F6C7"));
    EXPECT_EQ(look.tint, hex("B9F6C7"));
    EXPECT_EQ(look.preferredScheme, ColorScheme::dark);
    EXPECT_EQ(look.windowScheme, ColorScheme::dark);
}

TEST(AppearanceResolver, AnUnknownModeLeavesEverythingToTheDesktop)
{
    const auto look = resolveAppearance(window("Sepia"));
    // An unknown mode equals a default-constructed result, field for field.
    EXPECT_EQ(look, ClipboardResolvedAppearance{});
}

TEST(AppearanceResolver, NativeLightAndDarkForceTheirScheme)
{
    for (const auto& [mode, scheme] : {std::pair{"Native Light", ColorScheme::light}, std::pair{"Light", ColorScheme::light},
                                       std::pair{"Native Dark", ColorScheme::dark}, std::pair{"Dark", ColorScheme::dark}}) {
        ClipboardAppearanceInputs inputs = window(mode);
        // The system scheme is set opposite to the mode's, to show the mode's own scheme wins.
        inputs.systemScheme = scheme == ColorScheme::dark ? ColorScheme::light : ColorScheme::dark;
        const auto look = resolveAppearance(inputs);
        EXPECT_EQ(look.preferredScheme, scheme) << mode;
        EXPECT_EQ(look.windowScheme, scheme) << mode;
        EXPECT_EQ(look.background, (scheme == ColorScheme::dark ? ClipboardNativePalette::dark()
                                                                : ClipboardNativePalette::light())
                                       .background)
            << mode;
    }
}

TEST(AppearanceResolver, ThemeAndSwitchChangesAnimateUnlessMotionIsReduced)
{
    ClipboardAppearanceInputs before = window("Curated");
    ClipboardAppearanceInputs after = before;
    after.settings.themeName = QStringLiteral("Amber Gold");
    // A theme change takes 380 ms and flipping the app switch takes 250 ms.
    EXPECT_EQ(appearanceTransitionMilliseconds(before, after), 380);
    after = before;
    after.settings.applyApp = false;
    EXPECT_EQ(appearanceTransitionMilliseconds(before, after), 250);
    after.settings.applyMenu = false;
    after.menu = false;
    after.reduceMotion = true;
    // Reduced motion removes the transition even though other settings changed too.
    EXPECT_EQ(appearanceTransitionMilliseconds(before, after), std::nullopt);
    after = before;
    after.settings.mode = QStringLiteral("Custom");
    // A change of mode gets no transition, even with motion allowed.
    EXPECT_EQ(appearanceTransitionMilliseconds(before, after), std::nullopt);
}

} // namespace
} // namespace kelmar
