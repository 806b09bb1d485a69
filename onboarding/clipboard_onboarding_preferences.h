#pragma once

#include "appearance/clipboard_app_theme.h"
#include "translations/clipboard_language.h"
#include "platform/settings_registry.h"

#include <QString>

namespace kelmar {

class UserDefaults;

// The preferences the first-run guide shows and changes, read from and written to the
// application's settings under the keys the rest of the application reads. A key that
// holds no value of the right type reads as its fallback; nothing is written until the
// user changes something.
class ClipboardOnboardingPreferences final {
public:

    // The theme mode a theme tile writes.
    static constexpr const char* curatedMode = "Curated";

    // Fallbacks. The language's and the theme mode's are the appearance code's own (the
    // theme mode's is the one registered at launch), so the guide and the rest of the
    // application agree on them.
    static QString modeFallback();
    static constexpr bool applyAppFallback = Settings::themeApp.fallback;
    static QString themeNameFallback();
    static constexpr bool launchAtLoginFallback = Settings::launchAtLogin.fallback;
    static constexpr bool ignoreConcealedItemsFallback = Settings::ignoreConcealedItems.fallback;
    static constexpr bool autoSyncFallback = Settings::autoSync.fallback;

    explicit ClipboardOnboardingPreferences(UserDefaults& defaults);

    QString languageCode() const;
    void setLanguageCode(const QString& code);
    QString mode() const;
    bool applyApp() const;
    QString themeName() const;
    bool launchAtLogin() const;
    void setLaunchAtLogin(bool on);
    bool ignoreConcealedItems() const;
    void setIgnoreConcealedItems(bool on);
    bool autoSync() const;
    void setAutoSync(bool on);

    // A theme tile: the theme's name, the mode "Curated" and "apply to the application"
    // on, written together in one change of the settings file.
    void chooseTheme(const ClipboardAppTheme& theme);
    // At the end of the guide: while the look is still the default desktop one, the guide's
    // own theme (the one it is coloured with and shows ticked) becomes the program's, so the
    // window opens as the guide looked. Another look chosen anywhere (a tile, Settings) stays.
    void keepShownThemeUnlessChosen();

    // The stored language code read as a language; unknown codes read as English.
    ClipboardLanguage language() const;
    // The theme the guide is coloured with: the stored name resolved.
    ClipboardAppTheme theme() const;

private:
    UserDefaults& defaults_;
};

} // namespace kelmar
