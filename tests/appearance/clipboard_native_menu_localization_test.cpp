/*
 * Tests that native menu titles follow the interface language. update() retitles a bar's five
 * standard menus for one language code. Menus registered with addMenu() are retitled whenever
 * followStoredLanguage() sees a new code stored in UserDefaults. The expectations show update()
 * recognising a title in any known language, not only English, and leaving unknown titles and the
 * application menu alone.
 */
#include "appearance/clipboard_native_menu_localization.h"
#include "support/text_as_read.h"
#include "support/qstring_printer.h"

#include "translations/clipboard_language.h"
#include "platform/user_defaults.h"

#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <memory>

namespace kelmar {
namespace {

// Collects each top-level action's text in order; for a bar these are the menu titles, indexed by
// the order the menus were added.
QStringList titles(const QWidget& menu)
{
    QStringList result;
    for (const QAction* action : menu.actions())
        result << action->text();
    return result;
}

// Puts the application menu first, whose title is expected unchanged in every language, so only
// indices 1 to 5 are retitled.
std::unique_ptr<QMenuBar> windowMenuBar()
{
    auto bar = std::make_unique<QMenuBar>();
    for (const char* title : {"Kelmar Clipboard", "File", "Edit", "View", "Window", "Help"})
        bar->addMenu(QString::fromUtf8(title));
    return bar;
}

TEST(ClipboardNativeMenuLocalization, RetitlesTheFiveStandardMenus)
{
    auto bar = windowMenuBar();
    ClipboardNativeMenuLocalization::update(bar.get(), QStringLiteral("de"));
    EXPECT_EQ(titles(*bar), QStringList({QStringLiteral("Kelmar Clipboard"), QStringLiteral("Datei"),
                                         QStringLiteral("Bearbeiten"), QStringLiteral("Ansicht"),
                                         QStringLiteral("Fenster"), QStringLiteral("Hilfe")}));
    // The submenu's own title must change too, not only the text of the action that opens it.
    EXPECT_EQ(bar->actions()[1]->menu()->title(), QStringLiteral("Datei"));

    // From one language to another and back to English, always from the English titles.
    ClipboardNativeMenuLocalization::update(bar.get(), QStringLiteral("fr"));
    EXPECT_EQ(titles(*bar).mid(1), QStringList({QStringLiteral("Fichier"), QStringLiteral("Édition"),
                                                QStringLiteral("Affichage"), QStringLiteral("Fenêtre"),
                                                QStringLiteral("Aide")}));
    ClipboardNativeMenuLocalization::update(bar.get(), QStringLiteral("en"));
    EXPECT_EQ(titles(*bar).mid(1), QStringList({QStringLiteral("File"), QStringLiteral("Edit"), QStringLiteral("View"),
                                                QStringLiteral("Window"), QStringLiteral("Help")}));
    // A code without a folder leaves the English titles.
    ClipboardNativeMenuLocalization::update(bar.get(), QStringLiteral("xx"));
    // Index 5 is Help; the unknown code must leave the English titles from the previous call as
    // they are.
    EXPECT_EQ(titles(*bar)[5], QStringLiteral("Help"));
}

TEST(ClipboardNativeMenuLocalization, RecognisesTitlesTranslatedEarlierAndLaterItems)
{
    auto bar = windowMenuBar();
    ClipboardNativeMenuLocalization::update(bar.get(), QStringLiteral("de"));

    // A menu built afresh with an already translated title is still recognised.
    QMenuBar rebuilt;
    rebuilt.addMenu(QStringLiteral("Datei"));
    rebuilt.addMenu(QStringLiteral("Extras"));
    // Datei, the German title for File, must become Swedish directly, while Extras matches no
    // standard title and passes through unchanged.
    ClipboardNativeMenuLocalization::update(&rebuilt, QStringLiteral("sv"));
    EXPECT_EQ(titles(rebuilt), QStringList({QStringLiteral("Arkiv"), QStringLiteral("Extras")}));

    // An item added later is retitled on the next call.
    bar->addMenu(QStringLiteral("Window"));
    // The seventh menu was added after the German call, and this call must still find and retitle
    // it.
    ClipboardNativeMenuLocalization::update(bar.get(), QStringLiteral("ja"));
    EXPECT_EQ(testing::asRead(titles(*bar).last()), QStringLiteral("ウィンドウ"));
    EXPECT_EQ(titles(*bar).first(), QStringLiteral("Kelmar Clipboard"));
}

TEST(ClipboardNativeMenuLocalization, SwitchingTheStoredLanguageRetitlesAddedMenusAtOnce)
{
    QMenu tray;
    tray.addAction(QStringLiteral("Open History"));
    QMenu* help = tray.addMenu(QStringLiteral("Help"));
    auto bar = windowMenuBar();
    ClipboardNativeMenuLocalization::addMenu(&tray);
    ClipboardNativeMenuLocalization::addMenu(bar.get());

    UserDefaults& defaults = UserDefaults::standard();
    ClipboardNativeMenuLocalization::followStoredLanguage(defaults);
    EXPECT_EQ(titles(tray), QStringList({QStringLiteral("Open History"), QStringLiteral("Help")}));

    // No update call follows, so storing the code alone must retitle every registered menu, the
    // tray's nested Help submenu included.
    defaults.setString(QString::fromLatin1(Settings::language.name), QStringLiteral("de"));
    EXPECT_EQ(titles(tray), QStringList({QStringLiteral("Open History"), QStringLiteral("Hilfe")}));
    EXPECT_EQ(help->title(), QStringLiteral("Hilfe"));
    EXPECT_EQ(titles(*bar)[2], QStringLiteral("Bearbeiten"));

    defaults.setString(QString::fromLatin1(Settings::language.name), QStringLiteral("uk"));
    EXPECT_EQ(titles(tray)[1], QStringLiteral("Довідка"));

    // A destroyed menu drops out.
    bar.reset();
    defaults.setString(QString::fromLatin1(Settings::language.name), QStringLiteral("it"));
    EXPECT_EQ(titles(tray)[1], QStringLiteral("Aiuto"));
}

} // namespace
} // namespace kelmar
