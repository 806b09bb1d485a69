/*
 * Loads the stored theme settings into one value: read takes the user defaults, pulls each theme
 * key through the settings registry and stores it in the matching field, so the resolver can work
 * from a single snapshot.
 */
#include "appearance/clipboard_appearance_settings.h"

#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

namespace kelmar {

// Every field of the struct is assigned here, so its declared fallbacks only matter where a
// ClipboardAppearanceSettings is built without calling read; themeName is filled from the
// themeCurated key.
ClipboardAppearanceSettings ClipboardAppearanceSettings::read(const UserDefaults& defaults)
{
    ClipboardAppearanceSettings settings;
    settings.mode = Settings::read(defaults, Settings::themeMode);
    settings.applyApp = Settings::read(defaults, Settings::themeApp);
    settings.applyMenu = Settings::read(defaults, Settings::themeMenu);
    settings.background = Settings::read(defaults, Settings::themeBackground);
    settings.menuBackground = Settings::read(defaults, Settings::themeMenuBackground);
    settings.text = Settings::read(defaults, Settings::themeText);
    settings.accent = Settings::read(defaults, Settings::themeAccent);
    settings.menuAccent = Settings::read(defaults, Settings::themeMenuAccent);
    settings.useBackground = Settings::read(defaults, Settings::themeUseBackground);
    settings.useMenuBackground = Settings::read(defaults, Settings::themeUseMenuBackground);
    settings.useText = Settings::read(defaults, Settings::themeUseText);
    settings.useAccent = Settings::read(defaults, Settings::themeUseAccent);
    settings.useMenuAccent = Settings::read(defaults, Settings::themeUseMenuAccent);
    settings.cards = Settings::read(defaults, Settings::themeCards);
    settings.borders = Settings::read(defaults, Settings::themeBorders);
    settings.useCards = Settings::read(defaults, Settings::themeUseCards);
    settings.useBorders = Settings::read(defaults, Settings::themeUseBorders);
    settings.themeName = Settings::read(defaults, Settings::themeCurated);
    return settings;
}

} // namespace kelmar
