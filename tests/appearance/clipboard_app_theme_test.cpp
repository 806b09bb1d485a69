/*
 * Checks how the appearance settings are read: how stored theme texts resolve to the curated
 * themes, the picker's list of themes and some of their colours, the parsing of hex colour text,
 * the names of the native looks and their palettes, the registry defaults together with a one-time
 * Dock migration, and the accent that each combination of look and theme yields. Most cases are
 * tables in which each row pairs a stored text with the value expected from it.
 */
#include "appearance/accent_appearance.h"
#include "appearance/clipboard_app_theme.h"
#include "appearance/clipboard_native_appearance.h"
#include "appearance/clipboard_native_palette.h"
#include "appearance/clipboard_theme_defaults.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

#include "support/qstring_printer.h"
#include "support/printable_text.h"

#include <QApplication>
#include <QPalette>
#include <gtest/gtest.h>

namespace kelmar {
namespace {

// One row of the resolve table: the stored text, and the theme it must resolve to.
struct ThemeName {
    const char* stored;
    ClipboardAppTheme::Case theme;
};

// Lets gtest name a failing row by its quoted stored text rather than by its raw bytes.
void PrintTo(const ThemeName& example, std::ostream* out)
{
    testing::printQuoted(example.stored, out);
}

class ThemeResolve : public ::testing::TestWithParam<ThemeName> {};

// Each row expects a theme, the empty, lower-case, custom and trailing-space texts included, so
// for these texts resolve falls back to mint rather than giving nothing.
TEST_P(ThemeResolve, GivesTheThemeOfAStoredName)
{
    EXPECT_EQ(ClipboardAppTheme::resolve(QString::fromUtf8(GetParam().stored)).value(), GetParam().theme)
        << GetParam().stored;
}

// Display names map to their own theme, while earlier names map to a replacement ("Apple Native
// Dark", "Midnight Graphite" and "Royal Neon" all to royal); the match is exact, so "nordic frost"
// and "Nordic Frost " fall back to mint.
INSTANTIATE_TEST_SUITE_P(
    DisplayNamesAndEarlierNames, ThemeResolve,
    ::testing::Values(
        ThemeName{"Doraded Uduvazer", ClipboardAppTheme::mint}, ThemeName{"Linear Midnight", ClipboardAppTheme::cyber},
        ThemeName{"Sonoma Sapphire", ClipboardAppTheme::royal}, ThemeName{"Warm Ivory Pro", ClipboardAppTheme::paper},
        ThemeName{"Neon Violet", ClipboardAppTheme::violet}, ThemeName{"Crimson Rose", ClipboardAppTheme::crimson},
        ThemeName{"Nordic Frost", ClipboardAppTheme::nordic}, ThemeName{"Amber Gold", ClipboardAppTheme::amber},
        ThemeName{"Cyber Teal", ClipboardAppTheme::teal}, ThemeName{"Sakura Dusk", ClipboardAppTheme::sakura},
        ThemeName{"Forest Sage", ClipboardAppTheme::sage}, ThemeName{"Graphite Slate", ClipboardAppTheme::graphite},
        ThemeName{"Cobalt Pulse", ClipboardAppTheme::cobalt}, ThemeName{"Sunset Coral", ClipboardAppTheme::coral},
        ThemeName{"Apple Native Dark", ClipboardAppTheme::royal}, ThemeName{"Midnight Graphite", ClipboardAppTheme::royal},
        ThemeName{"Royal Neon", ClipboardAppTheme::royal}, ThemeName{"Midnight Cyber", ClipboardAppTheme::cyber},
        ThemeName{"Warm Paper Light", ClipboardAppTheme::paper}, ThemeName{"Warm Paper Night", ClipboardAppTheme::paper},
        ThemeName{"", ClipboardAppTheme::mint}, ThemeName{"nordic frost", ClipboardAppTheme::mint},
        ThemeName{"custom:0C0A2F3E-6D52-4F59-9D6B-3A3B1E0F2C11", ClipboardAppTheme::mint},
        ThemeName{"Nordic Frost ", ClipboardAppTheme::mint}));

TEST(AppTheme, ListsTheFourteenThemesInPickerOrderWithTheirColours)
{
    const auto& themes = ClipboardAppTheme::allCases();
    ASSERT_EQ(themes.size(), 14u);
    EXPECT_EQ(themes.front().rawValue(), QStringLiteral("Doraded Uduvazer"));
    EXPECT_EQ(themes.back().rawValue(), QStringLiteral("Sunset Coral"));
    for (const ClipboardAppTheme theme : themes) {
        // Every theme must round-trip through its raw value and have an opaque base colour.
        EXPECT_EQ(ClipboardAppTheme::fromRawValue(theme.rawValue()), theme);
        EXPECT_EQ(theme.base().alpha(), 255);
    }
    EXPECT_EQ(ClipboardAppTheme(ClipboardAppTheme::mint).accent(), QColor(0x10, 0xB9, 0x81));
    EXPECT_EQ(ClipboardAppTheme(ClipboardAppTheme::paper).base(), QColor(0xF8, 0xF5, 0xEE));
    EXPECT_EQ(ClipboardAppTheme(ClipboardAppTheme::coral).sheen(), QColor(0xFF, 0xBA, 0x83));
    EXPECT_EQ(ClipboardAppTheme(ClipboardAppTheme::cobalt).card(), QColor(0x17, 0x26, 0x50));
    EXPECT_EQ(ClipboardAppTheme(ClipboardAppTheme::paper).scheme(), ColorScheme::light);
    EXPECT_EQ(ClipboardAppTheme(ClipboardAppTheme::nordic).scheme(), ColorScheme::light);
    EXPECT_EQ(ClipboardAppTheme(ClipboardAppTheme::royal).scheme(), ColorScheme::dark);
    // fromRawValue accepts only current display names: "Warm Paper Night", which resolve maps to
    // paper, gives nothing here.
    EXPECT_EQ(ClipboardAppTheme::fromRawValue("Warm Paper Night"), std::nullopt);
}

TEST(AppTheme, HexColorReadsTheWholeTextAsOneNumber)
{
    // The whole text is read as one hexadecimal number: "+10B981" still parses, while a '#' or an
    // empty text fails and gives black.
    EXPECT_EQ(ClipboardAppTheme::hexColor("+10B981"), QColor(0x10, 0xB9, 0x81));
    EXPECT_EQ(ClipboardAppTheme::hexColor(""), QColor(Qt::black));
    EXPECT_EQ(ClipboardAppTheme::hexColor("#10B981"), QColor(Qt::black));
    EXPECT_EQ(ClipboardAppTheme::hexColor("1C1917"), QColor(0x1C, 0x19, 0x17));
}

TEST(NativeAppearance, ResolvesTheNativeModesAndTheirShortNames)
{
    // resolve accepts the full "Native …" names and the short "Light" and "Dark", but not
    // "System", other looks, or a name in another case.
    EXPECT_EQ(ClipboardNativeAppearance::resolve("Native System"), ClipboardNativeAppearance::system);
    EXPECT_EQ(ClipboardNativeAppearance::resolve("Native Light"), ClipboardNativeAppearance::light);
    EXPECT_EQ(ClipboardNativeAppearance::resolve("Light"), ClipboardNativeAppearance::light);
    EXPECT_EQ(ClipboardNativeAppearance::resolve("Native Dark"), ClipboardNativeAppearance::dark);
    EXPECT_EQ(ClipboardNativeAppearance::resolve("Dark"), ClipboardNativeAppearance::dark);
    for (const char* other : {"System", "Curated", "Custom", "Black & Green", "native dark", ""})
        EXPECT_EQ(ClipboardNativeAppearance::resolve(other), std::nullopt) << other;
    // fromRawValue accepts only the full names, so the short "Light" gives nothing here.
    EXPECT_EQ(ClipboardNativeAppearance::fromRawValue("Light"), std::nullopt);
}

TEST(NativePalette, FollowsTheSchemeOnlyForTheSystemLook)
{
    using Look = ClipboardNativeAppearance;
    // Only the system look depends on the scheme; the light and dark looks give their fixed
    // palettes whatever the scheme is.
    EXPECT_EQ(ClipboardNativePalette::resolve(Look::system, ColorScheme::dark).background, QColor(0x1C, 0x1C, 0x1C));
    EXPECT_EQ(ClipboardNativePalette::resolve(Look::system, ColorScheme::light).background, QColor(0xF5, 0xF5, 0xF7));
    EXPECT_EQ(ClipboardNativePalette::resolve(Look::light, ColorScheme::dark), ClipboardNativePalette::light());
    EXPECT_EQ(ClipboardNativePalette::resolve(Look::dark, ColorScheme::light), ClipboardNativePalette::dark());
    EXPECT_EQ(ClipboardNativePalette::dark().secondaryText, QColor(0xA1, 0xA1, 0xAA));
    EXPECT_EQ(ClipboardNativePalette::light().border, QColor(0xD8, 0xD8, 0xDC));
}

TEST(ThemeDefaults, ReadsTheRegistryDefaultsAndTurnsTheDockOnOnce)
{
    UserDefaults& defaults = UserDefaults::standard();
    // Runs the migration before anything is read, as a launch does.
    ClipboardThemeDefaults::migrateIn(defaults);
    // Every reader sees the registry's one default while nothing is stored.
    EXPECT_EQ(Settings::read(defaults, Settings::themeMode), QStringLiteral("Native System"));
    EXPECT_EQ(Settings::read(defaults, Settings::themeApp), true);
    EXPECT_EQ(Settings::read(defaults, Settings::themeMenu), true);
    EXPECT_EQ(defaults.boolValue("clipboard.showInDock"), true);
    EXPECT_EQ(defaults.boolValue("clipboard.showInDock.windowOpen.v1"), true);

    // The user turns the Dock off; the next launch leaves it off.
    defaults.setBool("clipboard.showInDock", false);
    // A new UserDefaults on the same file stands for the next launch; its migration must keep the
    // user's false in place.
    UserDefaults nextLaunch(UserDefaults::standardFilePath());
    ClipboardThemeDefaults::migrateIn(nextLaunch);
    EXPECT_EQ(nextLaunch.boolValue("clipboard.showInDock"), false);
}

// The name of the last curated theme stays stored when another look is chosen, and must
// colour nothing then: after Amber Gold and then the desktop's dark look, the tray's
// detail panel and the picture placeholders kept the amber.
TEST(AccentAppearance, IsTheAccentOfTheLookChosenLast)
{
    UserDefaults& defaults = UserDefaults::standard();
    // The desktop's highlight colour is the expected accent for the native looks and for an empty
    // store.
    const QColor desktop = QApplication::palette().color(QPalette::Highlight);
    EXPECT_EQ(AccentAppearance::currentAccent(), desktop) << "nothing stored: the desktop's look";
    struct Step {
        const char* mode;
        const char* theme;
        QColor accent;
    };
    // The steps run in order, and each stores both the mode and the theme. Curated and System take
    // the stored theme's accent; the native looks ignore it; Black & Green has its own accent
    // whatever theme is stored; an unknown curated name falls back to mint's 10B981, the colour
    // tested for mint above.
    const Step steps[] = {
        {"Curated", "Amber Gold", QColor(0xF5, 0xB9, 0x42)},
        {"Native Dark", "Amber Gold", desktop},
        {"Curated", "Crimson Rose", QColor(0xF4, 0x3F, 0x5E)},
        {"Native Light", "Crimson Rose", desktop},
        {"System", "Cyber Teal", QColor(0x22, 0xD3, 0xC5)},
        {"Custom", "custom:0C0A2F3E-6D52-4F59-9D6B-3A3B1E0F2C11", QColor(0xA8, 0x55, 0xF7)},
        {"Black & Green", "Amber Gold", QColor(0xB9, 0xF6, 0xC7)},
        {"Curated", "No Such Theme", QColor(0x10, 0xB9, 0x81)},
    };
    for (const Step& step : steps) {
        defaults.setString("clipboard.theme.mode", QString::fromLatin1(step.mode));
        defaults.setString("clipboard.theme.curated", QString::fromLatin1(step.theme));
        EXPECT_EQ(AccentAppearance::currentAccent(), step.accent) << step.mode << " after " << step.theme;
    }
    // A theme not applied to the windows gives them no accent.
    defaults.setString("clipboard.theme.mode", "Curated");
    defaults.setString("clipboard.theme.curated", "Amber Gold");
    // With the theme not applied to the app, even a curated mode gives the desktop's highlight.
    defaults.setBool("clipboard.theme.app", false);
    EXPECT_EQ(AccentAppearance::currentAccent(), desktop);
}

} // namespace
} // namespace kelmar
