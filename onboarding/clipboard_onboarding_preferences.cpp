/*
 * Gives the first-run guide typed reads and writes of its settings through the Settings registry,
 * over one borrowed UserDefaults that must outlive this object. Each setter writes its one key at
 * once. chooseTheme sends three keys in a single update, and keepShownThemeUnlessChosen calls it
 * only while the theme mode still reads as its fallback.
 */
#include "onboarding/clipboard_onboarding_preferences.h"

#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

namespace kelmar {

namespace {

// Registry key names are Latin-1 C strings; this turns them into the QString keys that update's
// change list takes.
QString key(const char* name)
{
    return QString::fromLatin1(name);
}

} // namespace

QString ClipboardOnboardingPreferences::modeFallback()
{
    return QString::fromLatin1(Settings::themeMode.fallback);
}

QString ClipboardOnboardingPreferences::themeNameFallback()
{
    return QString::fromLatin1(Settings::themeCurated.fallback);
}

ClipboardOnboardingPreferences::ClipboardOnboardingPreferences(UserDefaults& defaults) : defaults_(defaults) {}

QString ClipboardOnboardingPreferences::languageCode() const
{
    // Reads through ClipboardLanguage's own stored-code reader rather than Settings::read, so the
    // guide and the language code agree on the value.
    return ClipboardLanguage::storedCode(defaults_);
}

void ClipboardOnboardingPreferences::setLanguageCode(const QString& code)
{
    Settings::write(defaults_, Settings::language, code);
}

QString ClipboardOnboardingPreferences::mode() const
{
    return Settings::read(defaults_, Settings::themeMode);
}

bool ClipboardOnboardingPreferences::applyApp() const
{
    return Settings::read(defaults_, Settings::themeApp);
}

QString ClipboardOnboardingPreferences::themeName() const
{
    return Settings::read(defaults_, Settings::themeCurated);
}

bool ClipboardOnboardingPreferences::launchAtLogin() const
{
    return Settings::read(defaults_, Settings::launchAtLogin);
}

void ClipboardOnboardingPreferences::setLaunchAtLogin(bool on)
{
    Settings::write(defaults_, Settings::launchAtLogin, on);
}

bool ClipboardOnboardingPreferences::ignoreConcealedItems() const
{
    return Settings::read(defaults_, Settings::ignoreConcealedItems);
}

void ClipboardOnboardingPreferences::setIgnoreConcealedItems(bool on)
{
    Settings::write(defaults_, Settings::ignoreConcealedItems, on);
}

bool ClipboardOnboardingPreferences::autoSync() const
{
    return Settings::read(defaults_, Settings::autoSync);
}

void ClipboardOnboardingPreferences::setAutoSync(bool on)
{
    Settings::write(defaults_, Settings::autoSync, on);
}

void ClipboardOnboardingPreferences::chooseTheme(const ClipboardAppTheme& theme)
{
    // Every change here carries a value; all three go out in one update call, so the name, the
    // "Curated" mode and the apply flag are written together.
    std::vector<std::pair<QString, std::optional<nlohmann::json>>> changes;
    changes.emplace_back(key(Settings::themeCurated.name), nlohmann::json(theme.rawValue().toStdString()));
    changes.emplace_back(key(Settings::themeMode.name), nlohmann::json(curatedMode));
    changes.emplace_back(key(Settings::themeApp.name), nlohmann::json(true));
    defaults_.update(changes);
}

void ClipboardOnboardingPreferences::keepShownThemeUnlessChosen()
{
    // Writes only while the stored mode reads as the fallback. After a tile has stored "Curated",
    // the mode no longer matches, so a second call changes nothing.
    if (mode() == modeFallback())
        chooseTheme(theme());
}

ClipboardLanguage ClipboardOnboardingPreferences::language() const
{
    // fromRawValue gives no value for an unknown code, and English takes its place.
    return ClipboardLanguage::fromRawValue(languageCode()).value_or(ClipboardLanguage(ClipboardLanguage::english));
}

ClipboardAppTheme ClipboardOnboardingPreferences::theme() const
{
    // Resolves whatever name is read, including the fallback when nothing is stored.
    return ClipboardAppTheme::resolve(themeName());
}

} // namespace kelmar
