#include "translations/clipboard_qt_translations.h"
#include "support/qstring_printer.h"

#include "appearance/clipboard_shortcut_text.h"
#include "support/temporary_home.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;

// Every test leaves Qt speaking English, as the other tests expect.
class ClipboardQtTranslationsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        ClipboardQtTranslations::apply(u"en"_s);
        EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    }
};

TEST_F(ClipboardQtTranslationsTest, EachLanguageNamesItsQtCatalogue)
{
    const std::pair<const char*, const char*> cases[] = {
        {"de", "qt_de"},       {"fr", "qt_fr"},       {"pt", "qt_pt_PT"}, {"pt-BR", "qt_pt_BR"},
        {"zh-Hans", "qt_zh_CN"}, {"zh-Hant", "qt_zh_TW"}, {"es-MX", "qt_es"}, {"ar-AE", "qt_ar"},
        {"ur", "qt_ur"},       {"en", nullptr},       {"en-GB", nullptr}, {"", nullptr},
        {"../de", nullptr},   {"DE", nullptr},
    };
    for (const auto& [code, catalogue] : cases) {
        const auto found = ClipboardQtTranslations::catalogue(QString::fromLatin1(code));
        EXPECT_EQ(found, catalogue ? std::optional<QString>(QString::fromLatin1(catalogue)) : std::nullopt) << code;
    }
}

// With Qt's German loaded, key names in labels are the German keyboard's; switching back
// to English takes the translation away again.
TEST_F(ClipboardQtTranslationsTest, ShortcutsNameTheKeysOfTheInterfaceLanguage)
{
    const QKeySequence find(QKeyCombination(Qt::ControlModifier, Qt::Key_F));
    ASSERT_TRUE(ClipboardQtTranslations::apply(u"de"_s)) << "qt6-translations-l10n is not installed";
    EXPECT_EQ(clipboardShortcutText(find), u"Strg+F"_s);
    EXPECT_EQ(clipboardQuickCopyShortcutText(3), u"Strg+3"_s);

    // A language Qt has no translation for speaks Qt's English, not the last language.
    EXPECT_FALSE(ClipboardQtTranslations::apply(u"hi"_s));
    EXPECT_EQ(clipboardShortcutText(find), u"Ctrl+F"_s);

    ASSERT_TRUE(ClipboardQtTranslations::apply(u"de"_s));
    EXPECT_FALSE(ClipboardQtTranslations::apply(u"en"_s));
    EXPECT_EQ(clipboardQuickCopyShortcutText(9), u"Ctrl+9"_s);

    // A folder without Qt's catalogues leaves English too.
    EXPECT_FALSE(ClipboardQtTranslations::apply(u"de"_s, testing::TemporaryHome::path()));
    EXPECT_EQ(clipboardShortcutText(find), u"Ctrl+F"_s);
}

// Arabic lays Qt's own windows out right to left, and its buttons speak Arabic.
TEST_F(ClipboardQtTranslationsTest, ArabicTurnsQtsOwnWindowsRightToLeft)
{
    ASSERT_TRUE(ClipboardQtTranslations::apply(u"ar"_s));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    QColorDialog colours;
    colours.setOption(QColorDialog::DontUseNativeDialog);
    const auto* buttons = colours.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(colours.layoutDirection(), Qt::RightToLeft);
    EXPECT_NE(buttons->button(QDialogButtonBox::Cancel)->text(), u"Cancel"_s);
    // Urdu has no catalogue of Qt's, but its windows still run right to left.
    EXPECT_FALSE(ClipboardQtTranslations::apply(u"ur"_s));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
}

} // namespace
} // namespace kelmar
