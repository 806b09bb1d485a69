/*
 * Tests the appearance settings section: theme pills, the custom-theme creator, the per-colour
 * rows and the preset buttons. A model and section are built and shown in SetUp. Every check reads
 * the result back from UserDefaults through stored(), or from the pills' selected flags. Several
 * tests also write defaults directly to show that the widgets follow the stored keys without being
 * clicked.
 */
#include "settings/clipboard_customize_settings.h"
#include "support/qstring_printer.h"

#include "appearance/clipboard_app_theme.h"
#include "appearance/clipboard_hex_color.h"
#include "appearance/clipboard_saved_theme.h"
#include "history/clipboard_model.h"
#include "platform/user_defaults.h"
#include "settings/clipboard_custom_theme_creator.h"
#include "settings/clipboard_hex_field.h"
#include "widgets/clipboard_switch.h"
#include "settings/clipboard_theme_pills.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <QKeySequence>
#include <QApplication>
#include <gtest/gtest.h>

#include <memory>

namespace kelmar {
namespace {

// The "<absent>" default lets a missing key be told apart from one stored as an empty string.
QString stored(const char* key)
{
    return UserDefaults::standard().stringValue(QString::fromLatin1(key), QStringLiteral("<absent>"));
}

class CustomizeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = std::make_unique<ClipboardModel>();
        section = std::make_unique<ClipboardCustomizeSettings>(*model);
        section->show();
    }

    std::vector<ClipboardSavedTheme> userThemes() const
    {
        // User themes are kept as one encoded string under a single key and decoded fresh on each
        // call, so later calls see deletions.
        return ClipboardSavedTheme::decode(stored("clipboard.theme.userPresets"));
    }

    // Selection flags in pill order, so a whole row's marks compare in one assertion.
    static QList<bool> marks(const QList<ClipboardPill*>& pills)
    {
        QList<bool> result;
        for (const ClipboardPill* pill : pills)
            result.append(pill->selected());
        return result;
    }

    std::unique_ptr<ClipboardModel> model;
    std::unique_ptr<ClipboardCustomizeSettings> section;
};

// Three native pills and 14 curated pills. Only one pill across both rows is marked at a time, and
// the advanced mode picker sits at -1 (no choice) while a native mode is active.
TEST_F(CustomizeTest, PillsWriteTheirKeysAndMarkTheStoredChoice)
{
    const QList<ClipboardPill*> natives = section->nativePills()->pills();
    ASSERT_EQ(natives.size(), 3);
    EXPECT_EQ(marks(natives), (QList<bool>{true, false, false})); // fallback "Native System"

    natives[2]->click();
    EXPECT_EQ(stored("clipboard.theme.mode"), QStringLiteral("Native Dark"));
    EXPECT_EQ(marks(natives), (QList<bool>{false, false, true}));
    // Under a native mode no curated pill is marked and the advanced picker shows no choice.
    EXPECT_FALSE(marks(section->themePills()->curatedPills()).contains(true));
    EXPECT_EQ(section->modePicker()->currentIndex(), -1);

    const QList<ClipboardPill*> curated = section->themePills()->curatedPills();
    ASSERT_EQ(curated.size(), 14);
    curated[3]->click();
    // A curated pill stores its theme's raw value and switches the mode key to "Curated" in the
    // same click.
    EXPECT_EQ(stored("clipboard.theme.curated"), ClipboardAppTheme::allCases()[3].rawValue());
    EXPECT_EQ(stored("clipboard.theme.mode"), QStringLiteral("Curated"));
    EXPECT_TRUE(curated[3]->selected());
    EXPECT_EQ(marks(curated).count(true), 1);
    EXPECT_FALSE(marks(natives).contains(true));
    EXPECT_EQ(section->modePicker()->currentData().toString(), QStringLiteral("Curated"));

    // "System" marks the stored curated theme too; "Custom" marks none.
    UserDefaults::standard().setString(QStringLiteral("clipboard.theme.mode"), QStringLiteral("System"));
    EXPECT_TRUE(curated[3]->selected());
    UserDefaults::standard().setString(QStringLiteral("clipboard.theme.mode"), QStringLiteral("Custom"));
    EXPECT_FALSE(marks(curated).contains(true));

    // The apply-to-menu switch starts on, so one click stores false.
    section->themePills()->applyToMenuSwitch()->click();
    EXPECT_EQ(UserDefaults::standard().boolValue(QStringLiteral("clipboard.theme.menu")), false);
}

TEST_F(CustomizeTest, AddAndApplyCreatesNamedThemesAndDeletingTheSelectedOneRevertsToTheDefault)
{
    ClipboardCustomThemeCreator* creator = section->creator();
    EXPECT_TRUE(section->themePills()->userThemesCaption()->isHidden());
    // With default creator fields the new theme is named after its accent colour, applied in
    // "Custom" mode, and referenced from the curated key by its selection token.
    creator->addButton()->click();
    ASSERT_EQ(userThemes().size(), 1u);
    EXPECT_EQ(userThemes()[0].name, QStringLiteral("Custom #7C3AED"));
    EXPECT_EQ(stored("clipboard.theme.mode"), QStringLiteral("Custom"));
    EXPECT_EQ(stored("clipboard.theme.curated"), userThemes()[0].selectionToken());
    EXPECT_EQ(creator->message(), QStringLiteral("Theme saved and applied."));

    creator->addButton()->click();
    ASSERT_EQ(userThemes().size(), 2u);
    // Two adds with identical colours still get distinct ids, and the newest becomes the marked
    // pill.
    EXPECT_NE(userThemes()[0].id, userThemes()[1].id);
    EXPECT_FALSE(section->themePills()->userThemesCaption()->isHidden());
    ASSERT_EQ(section->themePills()->userThemePills().size(), 2);
    EXPECT_EQ(marks(section->themePills()->userThemePills()), (QList<bool>{false, true}));

    // Deleting an unselected theme changes only the list; the selected one reverts.
    section->themePills()->userThemeDeleteButtons()[0]->click();
    ASSERT_EQ(userThemes().size(), 1u);
    EXPECT_EQ(stored("clipboard.theme.mode"), QStringLiteral("Custom"));
    section->themePills()->userThemeDeleteButtons()[0]->click();
    EXPECT_TRUE(userThemes().empty());
    EXPECT_EQ(stored("clipboard.theme.curated"), QStringLiteral("Doraded Uduvazer"));
    EXPECT_EQ(stored("clipboard.theme.mode"), QStringLiteral("Curated"));
    EXPECT_TRUE(section->themePills()->userThemesCaption()->isHidden());
}

TEST_F(CustomizeTest, CreatorGeneratesAPaletteAndRefusesInvalidInput)
{
    ClipboardCustomThemeCreator* creator = section->creator();
    // The palette is derived from the primary colour: a fixed text colour, with background and
    // surface blended toward fixed dark bases at weights 0.92 and 0.86.
    creator->generateButton()->click();
    EXPECT_EQ(creator->accentField()->hex(), QStringLiteral("7C3AED"));
    EXPECT_EQ(creator->textField()->hex(), QStringLiteral("F5F7FA"));
    EXPECT_EQ(creator->backgroundField()->hex(),
              ClipboardHexColor::blend(QStringLiteral("7C3AED"), QStringLiteral("090D14"), 0.92));
    EXPECT_EQ(creator->surfaceField()->hex(),
              ClipboardHexColor::blend(QStringLiteral("7C3AED"), QStringLiteral("17212C"), 0.86));

    // A partial colour is stored raw in the creator, shows the hint and disables Add.
    creator->backgroundField()->typeDraft(QStringLiteral("#12"));
    EXPECT_EQ(creator->backgroundField()->hex(), QStringLiteral("#12"));
    EXPECT_FALSE(creator->backgroundField()->hint()->isHidden());
    EXPECT_FALSE(creator->addButton()->isEnabled());
    creator->backgroundField()->typeDraft(QStringLiteral("#121022"));
    EXPECT_TRUE(creator->addButton()->isEnabled());

    // The name limit is 60 characters: 61 disables Add and 60 enables it again.
    creator->nameField()->setText(QString(61, QLatin1Char('n')));
    EXPECT_FALSE(creator->addButton()->isEnabled());
    creator->nameField()->setText(QString(60, QLatin1Char('n')));
    EXPECT_TRUE(creator->addButton()->isEnabled());
    // Characters as a reader counts them: a flag (four UTF-16 units) or a letter with a
    // combining accent (two) is one.
    const QString flag = QString::fromUtf8("\U0001F1E9\U0001F1EA");
    const QString accented = QString::fromUtf8("e\u0301");
    for (const QString& character : {flag, accented}) {
        creator->nameField()->setText(character.repeated(60));
        EXPECT_TRUE(creator->addButton()->isEnabled()) << character.size() * 60 << " units";
        creator->nameField()->setText(character.repeated(61));
        EXPECT_FALSE(creator->addButton()->isEnabled()) << character.size() * 61 << " units";
    }
    // Restores a valid name so the following checks are affected only by the primary colour.
    creator->nameField()->setText(QString(60, QLatin1Char('n')));

    creator->primaryField()->typeDraft(QStringLiteral("zz"));
    EXPECT_FALSE(creator->generateButton()->isEnabled());
    // Called directly, bypassing the disabled button, generation refuses the bad primary and
    // reports it.
    creator->generateHarmoniousColors();
    EXPECT_EQ(creator->message(), QStringLiteral("Enter a valid primary hex color."));
    creator->nameField()->clear();
    // With the name cleared, the resolved name falls back to a numbered default.
    EXPECT_EQ(creator->resolvedName(), QStringLiteral("Custom Theme 1"));
}

TEST_F(CustomizeTest, CreatorMessagesStandBesideWhatTheySpeakOfAndTheAmpersandIsShown)
{
    ClipboardCustomThemeCreator* creator = section->creator();
    creator->show();
    // Events are processed so layout has run before widget geometry is compared.
    QApplication::processEvents();
    // A button takes "&" for a mnemonic mark: the title must show it and bind no key.
    EXPECT_EQ(creator->addButton()->text(), QStringLiteral("Add && Apply Theme"));
    EXPECT_TRUE(QKeySequence::mnemonic(creator->addButton()->text()).isEmpty());
    EXPECT_EQ(creator->addButton()->accessibleName(), QStringLiteral("Add & Apply Theme"));

    // "Fine-tune any color below": the colours lie below the message.
    creator->generateButton()->click();
    QApplication::processEvents();
    QLabel* shown = creator->shownMessageLabel();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), QStringLiteral("Palette generated. Fine-tune any color below."));
    // The message must sit strictly between the Generate button and the first colour field,
    // matching its "below" wording.
    EXPECT_LT(shown->geometry().bottom(), creator->backgroundField()->geometry().top());
    EXPECT_GT(shown->geometry().top(), creator->generateButton()->geometry().bottom());

    creator->addButton()->click();
    QApplication::processEvents();
    shown = creator->shownMessageLabel();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), QStringLiteral("Theme saved and applied."));
    // After Add, the message is shown below the Add button instead.
    EXPECT_GT(shown->geometry().top(), creator->addButton()->geometry().bottom());
}

TEST_F(CustomizeTest, ColorRowsStoreOnlyValidColoursAndKeepTheUsersSpelling)
{
    // Row 0 is the background colour; before anything is stored it shows the row's fallback.
    ClipboardHexField* background = section->colorFields()[0];
    EXPECT_EQ(background->draft(), QStringLiteral("#0D0F12")); // the row's own fallback
    // A valid three-digit colour is expanded and stored at once in upper case, while the draft
    // keeps the user's spelling until submit() normalises it.
    background->typeDraft(QStringLiteral("#abc"));
    EXPECT_EQ(stored("clipboard.theme.background"), QStringLiteral("AABBCC"));
    background->submit();
    EXPECT_EQ(background->draft(), QStringLiteral("#AABBCC"));

    // An incomplete colour leaves the last stored value untouched and shows the hint.
    background->typeDraft(QStringLiteral("#12"));
    EXPECT_EQ(stored("clipboard.theme.background"), QStringLiteral("AABBCC"));
    EXPECT_FALSE(background->hint()->isHidden());

    background->typeDraft(QStringLiteral("#aabbcc"));
    EXPECT_EQ(background->draft(), QStringLiteral("#aabbcc"));
    // A value written by someone else replaces the draft, even the user's own spelling.
    UserDefaults::standard().setString(QStringLiteral("clipboard.theme.background"), QStringLiteral("112233"));
    EXPECT_EQ(background->draft(), QStringLiteral("#112233"));

    // A picked colour with partial alpha is stored as eight hex digits, and the draft mirrors it
    // with a '#'.
    background->pickColor(QColor(255, 0, 0, 128));
    EXPECT_EQ(stored("clipboard.theme.background").size(), 8);
    EXPECT_EQ(background->draft(), QStringLiteral("#") + stored("clipboard.theme.background"));

    section->colorSwitches()[0]->click();
    EXPECT_EQ(UserDefaults::standard().boolValue(QStringLiteral("clipboard.theme.useBackground")), false);
}

TEST_F(CustomizeTest, SaveRestoreAndResetReportTheirOutcome)
{
    // Restore before any save reports that nothing was saved rather than failing silently.
    section->restoreButton()->click();
    EXPECT_EQ(section->presetMessage(), QStringLiteral("No saved default yet."));
    section->saveButton()->click();
    EXPECT_EQ(section->presetMessage(), QStringLiteral("Current appearance saved."));
    section->restoreButton()->click();
    EXPECT_EQ(section->presetMessage(), QStringLiteral("Saved appearance restored."));
    // A user theme is added before Reset to show that Reset keeps the list of custom themes.
    section->creator()->addButton()->click();
    section->resetButton()->click();
    EXPECT_EQ(section->presetMessage(), QStringLiteral("Appearance reset. Your custom themes are kept."));
    EXPECT_EQ(userThemes().size(), 1u);
}

} // namespace
} // namespace kelmar
