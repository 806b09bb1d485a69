/*
 * Runs the one-time taskbar migration. A stored migration flag stops it; otherwise the option and
 * the flag are written together in one update.
 */
#include "appearance/clipboard_theme_defaults.h"

#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

namespace kelmar::ClipboardThemeDefaults {

void migrateIn(UserDefaults& defaults)
{
    if (Settings::read(defaults, Settings::showInDockMigrated))
        return;
    std::vector<std::pair<QString, std::optional<nlohmann::json>>> changes;
    changes.emplace_back(Settings::key(Settings::showInDock), nlohmann::json(true));
    changes.emplace_back(Settings::key(Settings::showInDockMigrated), nlohmann::json(true));
    defaults.update(changes);
}

} // namespace kelmar::ClipboardThemeDefaults
