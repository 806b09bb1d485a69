/*
 * Gives short names to the theme family's settings keys and fallback values. Each name is read
 * straight from its entry in the settings registry, so every reader shares one spelling and one
 * default with the registry.
 */
#pragma once

#include "platform/settings_registry.h"

namespace kelmar {

// The user-defaults keys of the theme family ("clipboard.theme." and the saved
// appearance), shared by the appearance code, the settings and the first-run guide.
namespace ClipboardThemeKey {

// The theme family's key prefix, exactly as the registry defines it.
inline constexpr const char* prefix = Settings::theme.prefix;

// Which theme source is active; ClipboardNativeAppearance::resolve turns the stored text into a
// mode such as system.
inline constexpr const char* mode = Settings::themeMode.name;
inline constexpr const char* app = Settings::themeApp.name;
inline constexpr const char* menu = Settings::themeMenu.name;
inline constexpr const char* curated = Settings::themeCurated.name;
inline constexpr const char* userPresets = Settings::themeUserPresets.name;

// Each colour key in this group has a matching use key, with the same name, in the next group.
inline constexpr const char* background = Settings::themeBackground.name;
inline constexpr const char* menuBackground = Settings::themeMenuBackground.name;
inline constexpr const char* text = Settings::themeText.name;
inline constexpr const char* accent = Settings::themeAccent.name;
inline constexpr const char* menuAccent = Settings::themeMenuAccent.name;
inline constexpr const char* cards = Settings::themeCards.name;
inline constexpr const char* borders = Settings::themeBorders.name;

// The switches, paired one to one and in the same order with the colour keys above.
inline constexpr const char* useBackground = Settings::themeUseBackground.name;
inline constexpr const char* useMenuBackground = Settings::themeUseMenuBackground.name;
inline constexpr const char* useText = Settings::themeUseText.name;
inline constexpr const char* useAccent = Settings::themeUseAccent.name;
inline constexpr const char* useMenuAccent = Settings::themeUseMenuAccent.name;
inline constexpr const char* useCards = Settings::themeUseCards.name;
inline constexpr const char* useBorders = Settings::themeUseBorders.name;

// The taskbar option and the flag recording that its one-time migration
// (ClipboardThemeDefaults::migrateIn) has run.
inline constexpr const char* showInDock = Settings::showInDock.name;
inline constexpr const char* showInDockMigrated = Settings::showInDockMigrated.name;

inline constexpr const char* savedAppearance = Settings::savedAppearance.name;

} // namespace ClipboardThemeKey

// The values every reader uses while a theme key holds nothing.
namespace ClipboardThemeFallback {

// Only keys whose registry entry has a text fallback appear here. App, menu, the use switches, the
// taskbar keys and the saved appearance have no entry in this namespace.
inline constexpr const char* mode = Settings::themeMode.fallback;
inline constexpr const char* curated = Settings::themeCurated.fallback;
inline constexpr const char* userPresets = Settings::themeUserPresets.fallback;
inline constexpr const char* background = Settings::themeBackground.fallback;
inline constexpr const char* menuBackground = Settings::themeMenuBackground.fallback;
inline constexpr const char* text = Settings::themeText.fallback;
inline constexpr const char* accent = Settings::themeAccent.fallback;
inline constexpr const char* menuAccent = Settings::themeMenuAccent.fallback;
inline constexpr const char* cards = Settings::themeCards.fallback;
inline constexpr const char* borders = Settings::themeBorders.fallback;

} // namespace ClipboardThemeFallback

} // namespace kelmar
