/*
 * Checks how ClipboardOnboardingPreferences reads and writes the guide's settings through a
 * UserDefaults store. Each getter returns a fallback when its key is absent or holds a JSON value
 * of another type. The setters and chooseTheme write plain keys, which the tests read back from
 * the store. Values written straight into the store after the preferences object is built are seen
 * by its next getter call. The tests expect the standard store to be empty when each one starts.
 */
#include "onboarding/clipboard_onboarding_preferences.h"
#include "support/qstring_printer.h"

#include "appearance/clipboard_theme_defaults.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

#include <gtest/gtest.h>

namespace kelmar {
namespace {

// Reading alone must not store any fallback: after every getter has run, the store's dictionary is
// still an empty JSON object.
TEST(ClipboardOnboardingPreferences, EmptySettingsReadTheFallbacksAndWriteNothing)
{
    UserDefaults& defaults = UserDefaults::standard();
    const ClipboardOnboardingPreferences preferences(defaults);

    EXPECT_EQ(preferences.languageCode(), QStringLiteral("en"));
    EXPECT_EQ(preferences.language(), ClipboardLanguage(ClipboardLanguage::english));
    EXPECT_EQ(preferences.themeName(), QStringLiteral("Doraded Uduvazer"));
    // With nothing stored, theme() reads as mint alongside the fallback theme name.
    EXPECT_EQ(preferences.theme(), ClipboardAppTheme(ClipboardAppTheme::mint));
    EXPECT_TRUE(preferences.applyApp());
    EXPECT_TRUE(preferences.launchAtLogin());
    EXPECT_TRUE(preferences.ignoreConcealedItems());
    EXPECT_TRUE(preferences.autoSync());
    EXPECT_EQ(defaults.dictionaryRepresentation(), nlohmann::json::object());
}

// mode() and the application's Settings::themeMode give the same value both before and after
// ClipboardThemeDefaults::migrateIn runs, and that value is "Native System".
TEST(ClipboardOnboardingPreferences, TheGuideAndTheApplicationShareOneThemeModeDefault)
{
    UserDefaults& defaults = UserDefaults::standard();
    const ClipboardOnboardingPreferences preferences(defaults);
    EXPECT_EQ(preferences.mode(), Settings::read(defaults, Settings::themeMode));
    ClipboardThemeDefaults::migrateIn(defaults);
    EXPECT_EQ(preferences.mode(), Settings::read(defaults, Settings::themeMode));
    EXPECT_EQ(preferences.mode(), QStringLiteral("Native System"));
}

// A value of another type under a key reads as the fallback; a stored value of the
// right type wins over it.
TEST(ClipboardOnboardingPreferences, ReadsEachKeyWithItsFallback)
{
    // Each case first stores wrongType and expects the fallback, then stores a value of the right
    // type and expects storedReading. Each getter is wrapped to return text, so every case
    // compares QStrings.
    struct Case {
        const char* key;
        nlohmann::json wrongType;
        nlohmann::json stored;
        std::function<QString(const ClipboardOnboardingPreferences&)> read;
        QString fallback;
        QString storedReading;
    };
    // Boolean getters become "true" or "false". For example, clipboard.theme.app holding the
    // string "yes" reads "true", the fallback, and holding false reads "false".
    auto boolText = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    const std::vector<Case> cases{
        {"clipboard.language", 7, "de", [](auto& p) { return p.languageCode(); }, "en", "de"},
        {"clipboard.theme.mode", true, "Curated", [](auto& p) { return p.mode(); }, "Native System", "Curated"},
        {"clipboard.theme.app", "yes", false, [&](auto& p) { return boolText(p.applyApp()); }, "true", "false"},
        {"clipboard.theme.curated", 3.5, "Neon Violet", [](auto& p) { return p.themeName(); }, "Doraded Uduvazer",
         "Neon Violet"},
        {"clipboard.launchAtLogin", "no", false, [&](auto& p) { return boolText(p.launchAtLogin()); }, "true",
         "false"},
        {"clipboard.ignoreConcealedItems", 0, false, [&](auto& p) { return boolText(p.ignoreConcealedItems()); },
         "true", "false"},
        {"clipboard.autoSync", "off", false, [&](auto& p) { return boolText(p.autoSync()); }, "true", "false"},
    };
    UserDefaults& defaults = UserDefaults::standard();
    const ClipboardOnboardingPreferences preferences(defaults);
    for (const Case& c : cases) {
        const QString key = QString::fromLatin1(c.key);
        defaults.setJson(key, c.wrongType);
        EXPECT_EQ(c.read(preferences), c.fallback) << c.key;
        defaults.setJson(key, c.stored);
        EXPECT_EQ(c.read(preferences), c.storedReading) << c.key;
        // The key is removed after each case, so the store ends the test empty, as it began.
        defaults.remove(key);
    }
}

TEST(ClipboardOnboardingPreferences, ChoosingAThemeWritesTheThreeThemeKeys)
{
    UserDefaults& defaults = UserDefaults::standard();
    ClipboardThemeDefaults::migrateIn(defaults);
    ClipboardOnboardingPreferences preferences(defaults);
    std::vector<QString> changed;
    QObject::connect(&defaults, &UserDefaults::valueChanged, [&](const QString& key) { changed.push_back(key); });

    // One call writes all three theme keys: the theme's curated name, mode "Curated" and app true.
    // It leaves the onboarding completion key unwritten.
    preferences.chooseTheme(ClipboardAppTheme(ClipboardAppTheme::violet));

    EXPECT_EQ(defaults.stringValue(QStringLiteral("clipboard.theme.curated")), QStringLiteral("Neon Violet"));
    EXPECT_EQ(defaults.stringValue(QStringLiteral("clipboard.theme.mode")), QStringLiteral("Curated"));
    EXPECT_EQ(defaults.boolValue(QStringLiteral("clipboard.theme.app")), true);
    EXPECT_EQ(preferences.theme(), ClipboardAppTheme(ClipboardAppTheme::violet));
    EXPECT_FALSE(defaults.contains(QStringLiteral("clipboard.onboarding.completed")));
}

TEST(ClipboardOnboardingPreferences, UnknownNamesResolveToAThemeAndALanguage)
{
    UserDefaults& defaults = UserDefaults::standard();
    const ClipboardOnboardingPreferences preferences(defaults);
    defaults.setString(QStringLiteral("clipboard.theme.curated"), QStringLiteral("My own theme"));
    defaults.setString(QStringLiteral("clipboard.language"), QStringLiteral("xx"));
    // An unknown curated name still resolves to mint and an unknown code to English, while
    // languageCode() returns the stored "xx" unchanged.
    EXPECT_EQ(preferences.theme(), ClipboardAppTheme(ClipboardAppTheme::mint));
    EXPECT_EQ(preferences.language(), ClipboardLanguage(ClipboardLanguage::english));
    EXPECT_EQ(preferences.languageCode(), QStringLiteral("xx"));
}

TEST(ClipboardOnboardingPreferences, SwitchesWriteTheirKeys)
{
    UserDefaults& defaults = UserDefaults::standard();
    ClipboardOnboardingPreferences preferences(defaults);
    // Each setter writes its own key at once, with no separate save step before the reads below.
    preferences.setLaunchAtLogin(false);
    preferences.setIgnoreConcealedItems(false);
    preferences.setAutoSync(false);
    preferences.setLanguageCode(QStringLiteral("fr"));
    EXPECT_EQ(defaults.boolValue(QStringLiteral("clipboard.launchAtLogin")), false);
    EXPECT_EQ(defaults.boolValue(QStringLiteral("clipboard.ignoreConcealedItems")), false);
    EXPECT_EQ(defaults.boolValue(QStringLiteral("clipboard.autoSync")), false);
    EXPECT_EQ(defaults.stringValue(QStringLiteral("clipboard.language")), QStringLiteral("fr"));
}

} // namespace
} // namespace kelmar
