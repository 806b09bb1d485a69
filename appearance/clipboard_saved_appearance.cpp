/*
 * Saves, restores and resets the theme settings held in the user defaults. save() copies every
 * stored key with the theme prefix into one JSON object under the saved-appearance setting,
 * together with the read values of mode, curated, user presets, app and menu. restore() and
 * reset() both start from a list of removals for every stored theme key except the user presets.
 * They then add the values to write and apply the whole list in one update.
 */
#include "appearance/clipboard_saved_appearance.h"

#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

namespace kelmar::ClipboardSavedAppearance {
namespace {

using json = nlohmann::json;
using Changes = std::vector<std::pair<QString, std::optional<json>>>;

bool isThemeKey(const std::string& key)
{
    // rfind starting at position 0 can only match at the start, so this tests the prefix alone.
    return key.rfind(Settings::theme.prefix, 0) == 0;
}

// Removes every stored theme key but the ones listed.
Changes removalOfThemeKeys(const UserDefaults& defaults, const std::string& except = {})
{
    Changes changes;
    const json all = defaults.dictionaryRepresentation();
    for (const auto& [key, value] : all.items())
        if (isThemeKey(key) && key != except)
            changes.emplace_back(QString::fromStdString(key), std::nullopt);
    return changes;
}

} // namespace

void save(UserDefaults& defaults)
{
    json snapshot = json::object();
    const json all = defaults.dictionaryRepresentation();
    for (const auto& [key, value] : all.items())
        if (isThemeKey(key))
            snapshot[key] = value;

    // Written from Settings::read whether or not a key is stored, so these five are always present
    // in the snapshot.
    for (const Settings::StringSetting& setting : {Settings::themeMode, Settings::themeCurated, Settings::themeUserPresets})
        snapshot[setting.name] = Settings::read(defaults, setting).toStdString();
    for (const Settings::BoolSetting& setting : {Settings::themeApp, Settings::themeMenu})
        snapshot[setting.name] = Settings::read(defaults, setting);

    Settings::writeJson(defaults, Settings::savedAppearance, snapshot);
}

bool restore(UserDefaults& defaults)
{
    const auto snapshot = Settings::readDictionary(defaults, Settings::savedAppearance);
    // Without a saved snapshot nothing is changed, and false tells the caller.
    if (!snapshot)
        return false;
    // User themes are the user's own work, not part of a look: a restore keeps the current list,
    // so a theme made after the save survives, as it does a reset.
    const std::string keptKey = Settings::themeUserPresets.name;
    Changes changes = removalOfThemeKeys(defaults, keptKey);
    // Keys in the snapshot that lack the theme prefix are skipped, and so is a saved preset list.
    for (const auto& [key, value] : snapshot->items())
        if (isThemeKey(key) && key != keptKey)
            changes.emplace_back(QString::fromStdString(key), value);
    defaults.update(changes);
    return true;
}

void reset(UserDefaults& defaults)
{
    // The curated theme and the mode go back to their fallbacks, and app and menu theming turn on.
    // Other theme keys are only removed, and the user presets stay.
    Changes changes = removalOfThemeKeys(defaults, Settings::themeUserPresets.name);
    changes.emplace_back(QString::fromLatin1(Settings::themeCurated.name), json(Settings::themeCurated.fallback));
    changes.emplace_back(QString::fromLatin1(Settings::themeMode.name), json(Settings::themeMode.fallback));
    changes.emplace_back(QString::fromLatin1(Settings::themeApp.name), json(true));
    changes.emplace_back(QString::fromLatin1(Settings::themeMenu.name), json(true));
    defaults.update(changes);
}

} // namespace kelmar::ClipboardSavedAppearance
