#include "appearance/clipboard_appearance_settings.h"

#include "appearance/clipboard_theme_keys.h"
#include "platform/user_defaults.h"

namespace kelmar {

ClipboardAppearanceSettings ClipboardAppearanceSettings::read(const UserDefaults& defaults)
{
    namespace Key = ClipboardThemeKey;
    ClipboardAppearanceSettings settings;
    const auto text = [&defaults](const char* key, QString& field) {
        field = defaults.stringValue(QString::fromLatin1(key), field);
    };
    const auto flag = [&defaults](const char* key, bool& field) {
        field = defaults.boolValue(QString::fromLatin1(key), field);
    };
    text(Key::mode, settings.mode);
    flag(Key::app, settings.applyApp);
    flag(Key::menu, settings.applyMenu);
    text(Key::background, settings.background);
    text(Key::menuBackground, settings.menuBackground);
    text(Key::text, settings.text);
    text(Key::accent, settings.accent);
    text(Key::menuAccent, settings.menuAccent);
    flag(Key::useBackground, settings.useBackground);
    flag(Key::useMenuBackground, settings.useMenuBackground);
    flag(Key::useText, settings.useText);
    flag(Key::useAccent, settings.useAccent);
    flag(Key::useMenuAccent, settings.useMenuAccent);
    text(Key::cards, settings.cards);
    text(Key::borders, settings.borders);
    flag(Key::useCards, settings.useCards);
    flag(Key::useBorders, settings.useBorders);
    text(Key::curated, settings.themeName);
    return settings;
}

} // namespace kelmar
