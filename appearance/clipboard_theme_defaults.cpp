#include "appearance/clipboard_theme_defaults.h"

#include "appearance/clipboard_theme_keys.h"
#include "platform/user_defaults.h"

namespace kelmar::ClipboardThemeDefaults {

void registerIn(UserDefaults& defaults)
{
    nlohmann::json registered = nlohmann::json::object();
    registered[Settings::themeApp.name] = Settings::themeApp.fallback;
    registered[Settings::themeMenu.name] = Settings::themeMenu.fallback;
    registered[Settings::showInDock.name] = Settings::showInDock.fallback;
    registered[Settings::themeMode.name] = Settings::themeMode.fallback;
    defaults.registerDefaults(registered);

    if (!Settings::read(defaults, Settings::showInDockMigrated)) {
        std::vector<std::pair<QString, std::optional<nlohmann::json>>> changes;
        changes.emplace_back(QString::fromLatin1(ClipboardThemeKey::showInDock), nlohmann::json(true));
        changes.emplace_back(QString::fromLatin1(ClipboardThemeKey::showInDockMigrated), nlohmann::json(true));
        defaults.update(changes);
    }
}

} // namespace kelmar::ClipboardThemeDefaults
