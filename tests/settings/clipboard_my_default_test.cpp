/*
 * Tests ClipboardMyDefault::saveIfMissing, which stores a snapshot of the clipboard settings and
 * preferences as JSON data under ClipboardMyDefault::key in UserDefaults. The fixture builds a
 * fresh ClipboardModel for each test, and stored() reads the saved data back as key-ordered JSON.
 * The first test sets preferences of the right type, the wrong type and a number, then checks the
 * field order, the values and the compact form. The second shows a snapshot appearing once
 * ClipboardSettingsView is shown and staying unchanged after later changes, unless the key holds
 * something other than data.
 */
#include "settings/clipboard_my_default.h"
#include "support/qstring_printer.h"

#include "history/clipboard_model.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"
#include "settings/clipboard_settings_view.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <memory>

namespace kelmar {
namespace {

class MyDefaultTest : public ::testing::Test {
protected:
    void SetUp() override { model = std::make_unique<ClipboardModel>(); }

    // Parses the stored snapshot into ordered_json, which keeps keys in the order they were
    // written so field order can be compared. When nothing is stored, the EXPECT records a failure
    // and "{}" is parsed instead, so the test goes on with an empty object rather than throwing.
    nlohmann::ordered_json stored() const
    {
        const auto data = UserDefaults::standard().dataValue(QString::fromLatin1(ClipboardMyDefault::key));
        EXPECT_TRUE(data.has_value());
        return nlohmann::ordered_json::parse(data.value_or("{}").toStdString());
    }

    std::unique_ptr<ClipboardModel> model;
};

TEST_F(MyDefaultTest, SnapshotHasItsFieldsInOrderAndThe26PreferencesAsText)
{
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setBool(QStringLiteral("clipboard.showInDock"), false);
    defaults.setString(QStringLiteral("clipboard.theme.mode"), QStringLiteral("Native Dark"));
    defaults.setString(QStringLiteral("clipboard.launchAtLogin"), QStringLiteral("yes")); // wrong type: factory value
    defaults.setInteger(QStringLiteral("clipboard.theme.accent"), 42);                    // a number reads as its text
    Settings::write(UserDefaults::standard(), Settings::maximumItems, 750);
    // Monitoring is stopped before the snapshot, so it must record isMonitoring as false.
    model->stopMonitoring();

    ClipboardMyDefault::saveIfMissing(*model, defaults);
    const nlohmann::ordered_json snapshot = stored();
    std::vector<std::string> fields;
    for (const auto& [name, value] : snapshot.items())
        fields.push_back(name);
    // The seven settings come first in this fixed order, then isMonitoring, with the preferences
    // last as a nested object.
    EXPECT_EQ(fields, (std::vector<std::string>{"maximumItems", "deleteAfter30Days", "preservePinned", "savesText",
                                                "savesRichText", "savesImages", "sortOrder", "isMonitoring", "preferences"}));
    EXPECT_EQ(snapshot["maximumItems"], 750);
    EXPECT_EQ(snapshot["isMonitoring"], false);
    EXPECT_EQ(snapshot["sortOrder"], "Newest first");
    const auto& preferences = snapshot["preferences"];
    // Every preference is written as a string, whatever type it is stored as: the bool false
    // becomes "false" and the integer 42 becomes "42".
    EXPECT_EQ(preferences.size(), 26u);
    EXPECT_EQ(preferences["clipboard.showInDock"], "false");
    EXPECT_EQ(preferences["clipboard.theme.mode"], "Native Dark");
    EXPECT_EQ(preferences["clipboard.launchAtLogin"], "true");
    EXPECT_EQ(preferences["clipboard.theme.accent"], "42");
    // This test leaves both of these keys unset, so the snapshot holds whatever they read as
    // without a stored choice.
    EXPECT_EQ(preferences["clipboard.theme.curated"], "Doraded Uduvazer");
    EXPECT_EQ(preferences["clipboard.cloudPinnedOnly"], "true");
    // Compact JSON.
    const auto data = defaults.dataValue(QString::fromLatin1(ClipboardMyDefault::key));
    // A pretty-printed dump would have line breaks and a space after each colon; the stored form
    // has neither.
    EXPECT_FALSE(data->contains('\n'));
    EXPECT_FALSE(data->contains(": "));
}

TEST_F(MyDefaultTest, WrittenOnceWhenSettingsFirstAppearsAndNeverAgain)
{
    UserDefaults& defaults = UserDefaults::standard();
    {
        ClipboardSettingsView view(*model, QStringLiteral("General"), nullptr);
        view.show();
    }
    const auto first = defaults.dataValue(QString::fromLatin1(ClipboardMyDefault::key));
    ASSERT_TRUE(first.has_value());

    // These changes come after the first snapshot, so if the second showing rewrote it,
    // maximumItems would read 100 and the data would differ from first.
    Settings::write(UserDefaults::standard(), Settings::maximumItems, 100);
    defaults.setBool(QStringLiteral("clipboard.copySound"), false);
    {
        ClipboardSettingsView view(*model, QStringLiteral("General"), nullptr);
        view.show();
    }
    EXPECT_EQ(defaults.dataValue(QString::fromLatin1(ClipboardMyDefault::key)), first);

    // Any data counts as a snapshot; a value of another type is replaced.
    defaults.setData(QString::fromLatin1(ClipboardMyDefault::key), QByteArray("not json"));
    ClipboardMyDefault::saveIfMissing(*model, defaults);
    EXPECT_EQ(defaults.dataValue(QString::fromLatin1(ClipboardMyDefault::key)), QByteArray("not json"));
    // A string under the key does not count as a snapshot, so the next call writes a new one from
    // the current settings, which carries the 100 set above.
    defaults.setString(QString::fromLatin1(ClipboardMyDefault::key), QStringLiteral("text"));
    ClipboardMyDefault::saveIfMissing(*model, defaults);
    EXPECT_EQ(stored()["maximumItems"], 100);
}

} // namespace
} // namespace kelmar
