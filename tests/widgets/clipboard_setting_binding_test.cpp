#include "widgets/clipboard_setting_binding.h"

#include "widgets/clipboard_settings_card.h"
#include "widgets/clipboard_switch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace kelmar {
namespace {

using json = nlohmann::json;

constexpr Settings::BoolSetting flag{"test.binding.flag", true};
constexpr Settings::IntegerSetting count{"test.binding.count", 200, 1, 5000};
constexpr std::array<const char*, 2> choices{"Skip", "Keep"};
constexpr Settings::StringSetting choice{"test.binding.choice", "Skip", choices};

class SettingBindingTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    // Another process writing the same settings file.
    std::unique_ptr<UserDefaults> other() { return std::make_unique<UserDefaults>(defaults.filePath()); }
};

// The switch of a settings row and a plain check box: both are checkable buttons.
TEST_F(SettingBindingTest, ASwitchAndACheckBoxWriteWhatTheUserDoesAndFollowWhatIsStored)
{
    ClipboardSwitch toggle;
    QCheckBox box(QStringLiteral("Flag"));
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{&toggle, &box}) {
        SCOPED_TRACE(button->metaObject()->className());
        defaults.remove(Settings::key(flag));
        button->setAccessibleName(QStringLiteral("Flag"));
        button->adjustSize(); // a click at its centre lands on it
        bind(button, flag, defaults);
        EXPECT_TRUE(button->isChecked()) << "nothing stored shows the fallback";
        EXPECT_FALSE(defaults.contains(Settings::key(flag))) << "nothing is written until the user changes something";

        // The user, with the mouse and with the keyboard.
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(defaults.boolValue(Settings::key(flag)), false);
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
        EXPECT_EQ(defaults.boolValue(Settings::key(flag)), true);
        EXPECT_EQ(button->accessibleName(), QStringLiteral("Flag"));

        // Another writer, in this process and in another one.
        Settings::write(defaults, flag, false);
        EXPECT_FALSE(button->isChecked());
        other()->setBool(Settings::key(flag), true);
        (void)defaults.contains(Settings::key(flag)); // the next read sees the file changed
        EXPECT_TRUE(QTest::qWaitFor([&] { return button->isChecked(); }, 5000));
        // A value of another type reads, and shows, as the fallback.
        defaults.setString(Settings::key(flag), QStringLiteral("no"));
        EXPECT_TRUE(button->isChecked());
    }
}

TEST_F(SettingBindingTest, ASwitchRowOfACardIsBound)
{
    ClipboardSettingsCard card(QStringLiteral("Card"));
    Settings::write(defaults, flag, false);
    ClipboardSwitch* toggle = card.addToggle(QStringLiteral("Flag"), flag);
    // The card binds to the shared store; this one stands apart.
    EXPECT_EQ(toggle->isChecked(), Settings::read(UserDefaults::standard(), flag));
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Flag"));
    toggle->click();
    EXPECT_EQ(Settings::read(UserDefaults::standard(), flag), toggle->isChecked());
    Settings::write(UserDefaults::standard(), flag, !toggle->isChecked());
    EXPECT_EQ(Settings::read(UserDefaults::standard(), flag), toggle->isChecked());
    UserDefaults::standard().remove(Settings::key(flag));
}

TEST_F(SettingBindingTest, AChoiceWritesItsItemsValueAndShowsTheStoredOne)
{
    QComboBox picker;
    picker.addItem(QStringLiteral("Skip identical items"), QStringLiteral("Skip"));
    picker.addItem(QStringLiteral("Keep separate copies"), QStringLiteral("Keep"));
    defaults.setString(Settings::key(choice), QStringLiteral("Keep"));
    bind(&picker, choice, defaults);
    EXPECT_EQ(picker.currentIndex(), 1);

    // The user picks with the keyboard.
    picker.setFocus();
    QTest::keyClick(&picker, Qt::Key_Up);
    EXPECT_EQ(defaults.stringValue(Settings::key(choice)), QStringLiteral("Skip"));

    Settings::write(defaults, choice, QStringLiteral("Keep"));
    EXPECT_EQ(picker.currentIndex(), 1);
    // A value that is not allowed reads, and shows, as the fallback.
    defaults.setString(Settings::key(choice), QStringLiteral("Something else"));
    EXPECT_EQ(picker.currentIndex(), 0);
}

TEST_F(SettingBindingTest, AStepperKeepsToTheBoundsAndShowsAStoredValueClamped)
{
    defaults.setInteger(Settings::key(count), 900000);
    QSpinBox stepper;
    bind(&stepper, count, defaults);
    EXPECT_EQ(stepper.value(), 5000) << "out of bounds shows clamped";
    EXPECT_EQ(stepper.minimum(), 1);
    EXPECT_EQ(stepper.maximum(), 5000);

    stepper.setFocus();
    QTest::keyClick(&stepper, Qt::Key_Down);
    EXPECT_EQ(defaults.integerValue(Settings::key(count)), 4999);

    other()->setInteger(Settings::key(count), -4);
    (void)defaults.contains(Settings::key(count));
    EXPECT_TRUE(QTest::qWaitFor([&] { return stepper.value() == 1; }, 5000));
    EXPECT_EQ(defaults.integerValue(Settings::key(count)), -4) << "showing a clamped value writes nothing";
}

} // namespace
} // namespace kelmar
