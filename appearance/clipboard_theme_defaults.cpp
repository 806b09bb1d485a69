#include "appearance/clipboard_theme_defaults.h"

#include "appearance/clipboard_theme_keys.h"
#include "platform/user_defaults.h"

namespace kelmar::ClipboardThemeDefaults {

void registerIn(UserDefaults& defaults)
{
    nlohmann::json registered = nlohmann::json::object();
    registered[ClipboardThemeKey::app] = true;
    registered[ClipboardThemeKey::menu] = true;
    registered[ClipboardThemeKey::showInDock] = true;
    registered[ClipboardThemeKey::mode] = ClipboardThemeFallback::mode;
    defaults.registerDefaults(registered);

    if (!defaults.boolValue(QString::fromLatin1(ClipboardThemeKey::showInDockMigrated), false)) {
        std::vector<std::pair<QString, std::optional<nlohmann::json>>> changes;
        changes.emplace_back(QString::fromLatin1(ClipboardThemeKey::showInDock), nlohmann::json(true));
        changes.emplace_back(QString::fromLatin1(ClipboardThemeKey::showInDockMigrated), nlohmann::json(true));
        defaults.update(changes);
    }
}

} // namespace kelmar::ClipboardThemeDefaults
