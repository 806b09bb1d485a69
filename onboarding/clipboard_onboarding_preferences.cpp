#include "onboarding/clipboard_onboarding_preferences.h"

#include "platform/user_defaults.h"

namespace kelmar {

namespace {

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

} // namespace

QString ClipboardOnboardingPreferences::modeFallback()
{
    return QString::fromLatin1(ClipboardThemeFallback::mode);
}

QString ClipboardOnboardingPreferences::themeNameFallback()
{
    return QString::fromLatin1(ClipboardThemeFallback::curated);
}

ClipboardOnboardingPreferences::ClipboardOnboardingPreferences(UserDefaults& defaults) : defaults_(defaults) {}

QString ClipboardOnboardingPreferences::languageCode() const
{
    return ClipboardLanguage::storedCode(defaults_);
}

void ClipboardOnboardingPreferences::setLanguageCode(const QString& code)
{
    defaults_.setString(key(languageKey), code);
}

QString ClipboardOnboardingPreferences::mode() const
{
    return defaults_.stringValue(key(modeKey), modeFallback());
}

bool ClipboardOnboardingPreferences::applyApp() const
{
    return defaults_.boolValue(key(applyAppKey), applyAppFallback);
}

QString ClipboardOnboardingPreferences::themeName() const
{
    return defaults_.stringValue(key(themeNameKey), themeNameFallback());
}

bool ClipboardOnboardingPreferences::launchAtLogin() const
{
    return defaults_.boolValue(key(launchAtLoginKey), launchAtLoginFallback);
}

void ClipboardOnboardingPreferences::setLaunchAtLogin(bool on)
{
    defaults_.setBool(key(launchAtLoginKey), on);
}

bool ClipboardOnboardingPreferences::ignoreConcealedItems() const
{
    return defaults_.boolValue(key(ignoreConcealedItemsKey), ignoreConcealedItemsFallback);
}

void ClipboardOnboardingPreferences::setIgnoreConcealedItems(bool on)
{
    defaults_.setBool(key(ignoreConcealedItemsKey), on);
}

bool ClipboardOnboardingPreferences::autoSync() const
{
    return defaults_.boolValue(key(autoSyncKey), autoSyncFallback);
}

void ClipboardOnboardingPreferences::setAutoSync(bool on)
{
    defaults_.setBool(key(autoSyncKey), on);
}

void ClipboardOnboardingPreferences::chooseTheme(const ClipboardAppTheme& theme)
{
    std::vector<std::pair<QString, std::optional<nlohmann::json>>> changes;
    changes.emplace_back(key(themeNameKey), nlohmann::json(theme.rawValue().toStdString()));
    changes.emplace_back(key(modeKey), nlohmann::json(curatedMode));
    changes.emplace_back(key(applyAppKey), nlohmann::json(true));
    defaults_.update(changes);
}

void ClipboardOnboardingPreferences::keepShownThemeUnlessChosen()
{
    if (mode() == modeFallback())
        chooseTheme(theme());
}

ClipboardLanguage ClipboardOnboardingPreferences::language() const
{
    return ClipboardLanguage::fromRawValue(languageCode()).value_or(ClipboardLanguage(ClipboardLanguage::english));
}

ClipboardAppTheme ClipboardOnboardingPreferences::theme() const
{
    return ClipboardAppTheme::resolve(themeName());
}

} // namespace kelmar
