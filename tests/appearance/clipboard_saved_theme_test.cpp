/*
 * Tests ClipboardSavedTheme, the user's saved themes, which are stored as one JSON array string
 * under clipboard.theme.userPresets. decode reads the array one element at a time and drops any
 * element it cannot read while keeping the rest. encode writes the fields in a fixed order, and
 * defaultName builds a name from a colour or from a counter. apply writes a theme's colours into
 * the clipboard.theme overrides and selects it. appendTo and removeFrom edit the stored array text
 * and leave unreadable elements exactly as written. The later tests share UserDefaults::standard()
 * and set the stored list themselves before editing it.
 */
#include "appearance/clipboard_saved_theme.h"
#include "platform/user_defaults.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace kelmar {
namespace {

// Fixed ids keep expected encodings stable. element() writes them upper-case and without braces,
// the same form encode writes, as the round-trip prefix shows.
const QUuid firstId("{0C0A2F3E-6D52-4F59-9D6B-3A3B1E0F2C11}");
const QUuid secondId("{7D1E5B20-88A4-4C1B-A0F2-5E9C3D2B1A44}");
const QUuid thirdId("{E2C4F6A8-1B3D-4E5F-8A7C-9D0B2F4E6A13}");

// Uses the same four colours element() writes by default, so a decoded default element compares
// equal to theme(id, name).
ClipboardSavedTheme theme(const QUuid& id, const QString& name)
{
    return {id, name, QStringLiteral("121022"), QStringLiteral("241C3A"), QStringLiteral("7C3AED"), QStringLiteral("F5F7FA")};
}

// Builds one stored object by hand rather than through encode, so a single field can be damaged:
// surface replaces the surface colour and withText false drops the text key. The name goes in
// unescaped, so callers pass it already in JSON form.
QString element(const QUuid& id, const QString& name, const QString& surface = QStringLiteral("241C3A"),
                bool withText = true)
{
    // The object is left open so that the optional text field can be added before the closing
    // brace at the end.
    QString text = QStringLiteral(R"({"id":"%1","name":"%2","background":"121022","surface":"%3","accent":"7C3AED")")
                       .arg(id.toString(QUuid::WithoutBraces).toUpper(), name, surface);
    if (withText)
        text += QStringLiteral(R"(,"text":"F5F7FA")");
    return text + QLatin1Char('}');
}

// Covers empty text, an empty array, non-JSON, an object instead of an array, an unclosed array
// and a bare JSON string; each decodes to an empty list.
TEST(SavedTheme, EmptyOrUnreadableListsDecodeToNoThemes)
{
    for (const char* stored : {"", "[]", "not json", "{}", "[1", "\"text\""})
        EXPECT_TRUE(ClipboardSavedTheme::decode(QString::fromUtf8(stored)).empty()) << stored;
}

// The fourth name is written as a JSON \n escape between two spaces, so decode sees only
// whitespace and refuses it as blank.
TEST(SavedTheme, AnElementThatCannotBeReadHidesOnlyItself)
{
    // The second element lacks "text", the third has a five-digit surface, the fourth a
    // blank name, the fifth an id that is no UUID.
    const QString stored = QLatin1Char('[') + element(firstId, "One") + QLatin1Char(',')
        + element(secondId, "Two", "241C3A", false) + QLatin1Char(',') + element(thirdId, "Three", "12345")
        + QLatin1Char(',') + element(QUuid::createUuid(), " \\n ") + QLatin1Char(',')
        + QStringLiteral(R"({"id":"nope","name":"N","background":"000","surface":"000","accent":"000","text":"000"})")
        + QLatin1Char(',') + element(QUuid("{11111111-2222-4333-8444-555555555555}"), "  Spaced  ", "#abc") + QLatin1Char(']');
    // Of six elements only the first and the sixth survive, in stored order. The other four are
    // dropped one by one without failing the whole list.
    const auto themes = ClipboardSavedTheme::decode(stored);
    ASSERT_EQ(themes.size(), 2u);
    EXPECT_EQ(themes[0], theme(firstId, "One"));
    // Kept exactly as written: blanks around the name, a three-digit colour with its hash.
    EXPECT_EQ(themes[1].name, QStringLiteral("  Spaced  "));
    // A three-digit hashed colour passes where a five-digit one fails, and decode stores it
    // unchanged rather than widening it as defaultName does.
    EXPECT_EQ(themes[1].surface, QStringLiteral("#abc"));
}

TEST(SavedTheme, EncodingRoundTripsAndWritesTheFieldsInOrder)
{
    // No themes encode to an empty array, not an empty string.
    EXPECT_EQ(ClipboardSavedTheme::encode({}), QStringLiteral("[]"));
    // The quotes in the second name have to be escaped by encode for decode to give back the same
    // list.
    const std::vector<ClipboardSavedTheme> themes{theme(firstId, "One"), theme(secondId, "Zwei \"2\"")};
    const QString encoded = ClipboardSavedTheme::encode(themes);
    // Only the prefix is pinned: the keys of the first object come in the order id, name,
    // background, surface, accent, text.
    EXPECT_TRUE(encoded.startsWith(QStringLiteral(
        R"([{"id":"0C0A2F3E-6D52-4F59-9D6B-3A3B1E0F2C11","name":"One","background":"121022","surface":"241C3A","accent":"7C3AED","text":"F5F7FA"},)")))
        << encoded.toStdString();
    EXPECT_EQ(ClipboardSavedTheme::decode(encoded), themes);
}

TEST(SavedTheme, DefaultNameUsesTheNormalisedPrimaryOrTheNextNumber)
{
    // Surrounding spaces are trimmed and the hex is upper-cased. The count 4 is ignored because
    // the colour can be read.
    EXPECT_EQ(ClipboardSavedTheme::defaultName(" #a855f7 ", 4), QStringLiteral("Custom #A855F7"));
    // A three-digit colour is widened by doubling each digit, so abc becomes AABBCC.
    EXPECT_EQ(ClipboardSavedTheme::defaultName("#abc", 0), QStringLiteral("Custom #AABBCC"));
    // With no colour the name counts on from the given number: 0 gives Theme 1.
    EXPECT_EQ(ClipboardSavedTheme::defaultName("", 0), QStringLiteral("Custom Theme 1"));
    // #12 has too few digits to be read as a colour, so the counter is used instead: 2 gives 3.
    EXPECT_EQ(ClipboardSavedTheme::defaultName("#12", 2), QStringLiteral("Custom Theme 3"));
}

TEST(SavedTheme, ApplyWritesTheOverridesAndSelectsTheTheme)
{
    UserDefaults& defaults = UserDefaults::standard();
    // Both flags start false, which shows that apply turns useBorders on and leaves
    // clipboard.theme.app alone.
    defaults.setBool("clipboard.theme.useBorders", false);
    defaults.setBool("clipboard.theme.app", false);
    ClipboardSavedTheme made{firstId, "Mine", "121022", "17212C", "A855F7", "F5F7FA"};
    made.apply(defaults);
    // The background also fills the menu background and the accent also fills the menu accent; the
    // surface goes to cards.
    EXPECT_EQ(defaults.stringValue("clipboard.theme.background"), QStringLiteral("121022"));
    EXPECT_EQ(defaults.stringValue("clipboard.theme.menuBackground"), QStringLiteral("121022"));
    EXPECT_EQ(defaults.stringValue("clipboard.theme.cards"), QStringLiteral("17212C"));
    EXPECT_EQ(defaults.stringValue("clipboard.theme.accent"), QStringLiteral("A855F7"));
    EXPECT_EQ(defaults.stringValue("clipboard.theme.menuAccent"), QStringLiteral("A855F7"));
    EXPECT_EQ(defaults.stringValue("clipboard.theme.text"), QStringLiteral("F5F7FA"));
    // The border value is not one of the four stored colours, so apply derives it; the expected
    // value pins what it derives from these inputs.
    EXPECT_EQ(defaults.stringValue("clipboard.theme.borders"), QStringLiteral("423169"));
    // apply sets all seven of these use flags to true.
    for (const char* key : {"useBackground", "useMenuBackground", "useCards", "useAccent", "useMenuAccent", "useText",
                            "useBorders"})
        EXPECT_EQ(defaults.boolValue(QStringLiteral("clipboard.theme.") + QLatin1String(key)), true) << key;
    // The theme is selected through curated by its id with a custom: prefix, in the same
    // upper-case braceless form that encode writes.
    EXPECT_EQ(defaults.stringValue("clipboard.theme.curated"),
              QStringLiteral("custom:0C0A2F3E-6D52-4F59-9D6B-3A3B1E0F2C11"));
    EXPECT_EQ(defaults.stringValue("clipboard.theme.mode"), QStringLiteral("Custom"));
    EXPECT_EQ(defaults.boolValue("clipboard.theme.app"), false);
    // Applying a theme does not save it into the stored list.
    EXPECT_FALSE(defaults.contains("clipboard.theme.userPresets"));
}

TEST(SavedTheme, AddingKeepsEveryStoredElementEvenUnreadableOnes)
{
    UserDefaults& defaults = UserDefaults::standard();
    const QString damaged = element(secondId, "Two", "241C3A", false);
    defaults.setString("clipboard.theme.userPresets",
                       QLatin1Char('[') + element(firstId, "One") + QLatin1Char(',') + damaged + QLatin1Char(']'));

    // The new theme goes after the existing elements. The damaged element must remain byte for
    // byte, so appendTo cannot simply rebuild the text from what decode reads.
    theme(thirdId, "Three").appendTo(defaults);

    const QString stored = defaults.stringValue("clipboard.theme.userPresets", QString());
    EXPECT_TRUE(stored.contains(damaged)) << stored.toStdString();
    const auto themes = ClipboardSavedTheme::decode(stored);
    ASSERT_EQ(themes.size(), 2u);
    EXPECT_EQ(themes[0].id, firstId);
    EXPECT_EQ(themes[1].id, thirdId);
}

TEST(SavedTheme, AddingToUnreadableTextStartsANewList)
{
    UserDefaults& defaults = UserDefaults::standard();
    // Text that is not a JSON array is replaced by a new array that holds only the appended theme.
    defaults.setString("clipboard.theme.userPresets", "garbage");
    theme(firstId, "One").appendTo(defaults);
    EXPECT_EQ(ClipboardSavedTheme::decode(defaults.stringValue("clipboard.theme.userPresets", QString())),
              std::vector<ClipboardSavedTheme>{theme(firstId, "One")});
}

TEST(SavedTheme, DeletingRemovesOnlyThatThemeAndResetsItsSelection)
{
    UserDefaults& defaults = UserDefaults::standard();
    // An unreadable id and a number for the name; both removals must keep this element as written.
    const QString damaged = QStringLiteral(R"({"id":"not a uuid","name":7})");
    defaults.setString("clipboard.theme.userPresets", QLatin1Char('[') + element(firstId, "One") + QLatin1Char(',') + damaged
                                                          + QLatin1Char(',') + element(secondId, "Two") + QLatin1Char(']'));
    theme(secondId, "Two").apply(defaults);
    // Changing the mode by hand shows whether removing a theme that is not selected touches the
    // selection.
    defaults.setString("clipboard.theme.mode", "Native Dark");

    // Deleting a theme that is not selected changes only the list.
    theme(firstId, "One").removeFrom(defaults);
    QString stored = defaults.stringValue("clipboard.theme.userPresets", QString());
    EXPECT_TRUE(stored.contains(damaged));
    EXPECT_EQ(ClipboardSavedTheme::decode(stored), std::vector<ClipboardSavedTheme>{theme(secondId, "Two")});
    EXPECT_EQ(defaults.stringValue("clipboard.theme.mode"), QStringLiteral("Native Dark"));

    // Deleting the selected one selects the first curated theme.
    theme(secondId, "Two").removeFrom(defaults);
    stored = defaults.stringValue("clipboard.theme.userPresets", QString());
    // Removing the last readable theme leaves an array of only the damaged element, with no stray
    // comma.
    EXPECT_EQ(stored, QLatin1Char('[') + damaged + QLatin1Char(']'));
    // The curated key takes the name of the first curated theme, and the mode returns to Curated.
    EXPECT_EQ(defaults.stringValue("clipboard.theme.curated"), QStringLiteral("Doraded Uduvazer"));
    EXPECT_EQ(defaults.stringValue("clipboard.theme.mode"), QStringLiteral("Curated"));
    // The overrides the theme wrote stay.
    EXPECT_EQ(defaults.stringValue("clipboard.theme.background"), QStringLiteral("121022"));
}

TEST(SavedTheme, DeletingFromUnreadableTextLeavesItAlone)
{
    // removing works on text alone: unreadable text comes back unchanged, whereas appendTo
    // replaces it with a new list.
    EXPECT_EQ(ClipboardSavedTheme::removing("{broken", firstId), QStringLiteral("{broken"));
}

} // namespace
} // namespace kelmar
