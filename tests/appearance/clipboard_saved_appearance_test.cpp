/*
 * Tests ClipboardSavedAppearance, which keeps a snapshot of the theme settings under
 * clipboard.appearance.saved.v1 and puts it back on request, alongside reset(). Each test works on
 * the UserDefaults::standard() store, often after ClipboardThemeDefaults::migrateIn registers
 * default values, and restore() returns true only once save() has written a snapshot. Throughout,
 * the user theme list is kept apart from the look: restore and reset leave the current list as it
 * is, while colour keys written by applying a theme are removed.
 */
#include "appearance/clipboard_saved_appearance.h"
#include "appearance/clipboard_saved_theme.h"
#include "appearance/clipboard_theme_defaults.h"
#include "platform/user_defaults.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using json = nlohmann::json;

// Returns the same values on each call, so a theme decoded from the settings can be compared with
// a fresh copy.
ClipboardSavedTheme madeTheme()
{
    return {QUuid("{0C0A2F3E-6D52-4F59-9D6B-3A3B1E0F2C11}"), "Mine", "121022", "17212C", "A855F7", "F5F7FA"};
}

TEST(SavedAppearance, RestoreWithoutASnapshotChangesNothing)
{
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setString("clipboard.theme.mode", "Custom");
    const json before = defaults.dictionaryRepresentation();
    // With no snapshot, restore() returns false and the whole dictionary must stay identical, the
    // Custom mode included.
    EXPECT_FALSE(ClipboardSavedAppearance::restore(defaults));
    EXPECT_EQ(defaults.dictionaryRepresentation(), before);
}

TEST(SavedAppearance, SaveAlwaysHoldsTheFiveCoreKeys)
{
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setString("clipboard.theme.accent", "123456");
    defaults.setString("clipboard.other", "not a theme key");
    // The integer is not copied into the snapshot; app reads true there, as menu does though it
    // was never set.
    defaults.setInteger("clipboard.theme.app", 3); // a value of the wrong type
    // save() writes the snapshot even with no defaults registered: the stored accent is kept, the
    // core keys get fallback values, and the unrelated clipboard.other is left out.
    ClipboardSavedAppearance::save(defaults);
    const auto snapshot = defaults.dictionaryValue("clipboard.appearance.saved.v1");
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(*snapshot, json({{"clipboard.theme.accent", "123456"},
                               {"clipboard.theme.mode", "Native System"},
                               {"clipboard.theme.curated", "Doraded Uduvazer"},
                               {"clipboard.theme.userPresets", "[]"},
                               {"clipboard.theme.app", true},
                               {"clipboard.theme.menu", true}}));
}

TEST(SavedAppearance, SaveIncludesRegisteredValues)
{
    UserDefaults& defaults = UserDefaults::standard();
    ClipboardThemeDefaults::migrateIn(defaults);
    // The false written here must win over the registered value in the snapshot, while app, left
    // alone, still reads true.
    defaults.setBool("clipboard.theme.menu", false);
    ClipboardSavedAppearance::save(defaults);
    const auto snapshot = defaults.dictionaryValue("clipboard.appearance.saved.v1");
    ASSERT_TRUE(snapshot);
    EXPECT_EQ((*snapshot)["clipboard.theme.menu"], false);
    EXPECT_EQ((*snapshot)["clipboard.theme.app"], true);
}

TEST(SavedAppearance, RestoreBringsBackTheSavedLookAndKeepsEveryUserTheme)
{
    UserDefaults& defaults = UserDefaults::standard();
    ClipboardThemeDefaults::migrateIn(defaults);
    defaults.setString("clipboard.theme.mode", "Curated");
    defaults.setString("clipboard.theme.curated", "Nordic Frost");
    ClipboardSavedAppearance::save(defaults);

    // After the save, a user theme is added and applied, changing the live colours; restore() must
    // undo the apply but not the append.
    madeTheme().appendTo(defaults);
    madeTheme().apply(defaults);
    ASSERT_EQ(ClipboardSavedTheme::decode(defaults.stringValue("clipboard.theme.userPresets", "[]")).size(), 1u);

    EXPECT_TRUE(ClipboardSavedAppearance::restore(defaults));
    EXPECT_EQ(defaults.stringValue("clipboard.theme.mode"), QStringLiteral("Curated"));
    EXPECT_EQ(defaults.stringValue("clipboard.theme.curated"), QStringLiteral("Nordic Frost"));
    // The theme made after the save is still there; only its colours left with the look.
    const auto themes = ClipboardSavedTheme::decode(defaults.stringValue("clipboard.theme.userPresets", "[]"));
    ASSERT_EQ(themes.size(), 1u);
    EXPECT_EQ(themes.front(), madeTheme());
    EXPECT_FALSE(defaults.contains("clipboard.theme.background"));
    // Registered values are still seen, and the snapshot stays for another restore.
    EXPECT_EQ(defaults.boolValue("clipboard.theme.app"), true);
    EXPECT_TRUE(ClipboardSavedAppearance::restore(defaults));
}

TEST(SavedAppearance, RestoreKeepsAThemeListDifferentFromTheSnapshot)
{
    UserDefaults& defaults = UserDefaults::standard();
    ClipboardThemeDefaults::migrateIn(defaults);
    madeTheme().appendTo(defaults);
    ClipboardSavedAppearance::save(defaults);
    // Deleted since the save: the deletion stands.
    defaults.setString("clipboard.theme.userPresets", "[]");
    EXPECT_TRUE(ClipboardSavedAppearance::restore(defaults));
    // The "missing" fallback tells an absent key from an empty list, so the key must still exist
    // and hold [].
    EXPECT_EQ(defaults.stringValue("clipboard.theme.userPresets", "missing"), QStringLiteral("[]"));
}

TEST(SavedAppearance, ResetKeepsUserThemesAndTheSnapshot)
{
    UserDefaults& defaults = UserDefaults::standard();
    ClipboardThemeDefaults::migrateIn(defaults);
    ClipboardSavedAppearance::save(defaults);
    madeTheme().appendTo(defaults);
    madeTheme().apply(defaults);
    // useCards is set only here and app is switched off, so the checks below show reset() removing
    // one and returning the other to true.
    defaults.setBool("clipboard.theme.useCards", false);
    defaults.setBool("clipboard.theme.app", false);

    // reset() brings mode, curated, app and menu back to their defaults and removes the colours
    // and useCards, yet keeps the theme list and the snapshot saved at the start.
    ClipboardSavedAppearance::reset(defaults);
    EXPECT_EQ(ClipboardSavedTheme::decode(defaults.stringValue("clipboard.theme.userPresets", "[]")).size(), 1u);
    EXPECT_EQ(defaults.stringValue("clipboard.theme.mode"), QStringLiteral("Native System"));
    EXPECT_EQ(defaults.stringValue("clipboard.theme.curated"), QStringLiteral("Doraded Uduvazer"));
    EXPECT_EQ(defaults.boolValue("clipboard.theme.app"), true);
    EXPECT_EQ(defaults.boolValue("clipboard.theme.menu"), true);
    EXPECT_FALSE(defaults.contains("clipboard.theme.useCards"));
    EXPECT_FALSE(defaults.contains("clipboard.theme.background"));
    EXPECT_TRUE(defaults.dictionaryValue("clipboard.appearance.saved.v1").has_value());
}

} // namespace
} // namespace kelmar
