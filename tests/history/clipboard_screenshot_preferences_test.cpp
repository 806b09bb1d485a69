/*
 * Tests how ClipboardScreenshotPreferences::directory picks the folder to watch from the stored
 * defaults and the home folder. The first test runs a table of rows. Each row makes folders in a
 * temporary home and may write an XDG user-dirs record, a chosen path and a bookmark. It then
 * compares the folder chosen with the one expected below home. The second test stores values of
 * the wrong type under the same keys and checks that they are treated as absent.
 */
#include "history/clipboard_screenshot_preferences.h"
#include "platform/folder_bookmark.h"
#include "platform/user_defaults.h"
#include "support/temporary_home.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;

// Which folder is watched, from the chosen folder down to the Pictures folder's
// "Screenshots", which a fresh account does not have yet (the Desktop is never used).
TEST(ScreenshotPreferencesTest, FallsBackFromTheChosenFolderToTheScreenshotsFolder)
{
    // Each row sets up one state of the home folder and the stored settings; an unset optional
    // leaves that part unrecorded.
    struct Case {
        const char* name;
        QStringList folders;             // created below the home folder
        std::optional<QString> pictures; // XDG_PICTURES_DIR as recorded, none for no record
        std::optional<QString> chosenPath;
        std::optional<QString> bookmarkOf; // folder the stored bookmark names
        QString expected;                // below the home folder
    };
    const std::vector<Case> cases = {
        {"nothing exists", {}, std::nullopt, std::nullopt, std::nullopt, u"Pictures/Screenshots"_s},
        {"only a Desktop", {u"Desktop"_s}, std::nullopt, std::nullopt, std::nullopt, u"Pictures/Screenshots"_s},
        {"Pictures", {u"Pictures"_s}, std::nullopt, std::nullopt, std::nullopt, u"Pictures"_s},
        {"Pictures/Screenshots",
         {u"Pictures/Screenshots"_s},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         u"Pictures/Screenshots"_s},
        {"recorded Pictures",
         {u"Pictures/Screenshots"_s, u"Bilder"_s},
         u"$HOME/Bilder"_s,
         std::nullopt,
         std::nullopt,
         u"Bilder"_s},
        {"recorded Pictures missing",
         {u"Pictures"_s},
         u"$HOME/Bilder"_s,
         std::nullopt,
         std::nullopt,
         u"Bilder/Screenshots"_s},
        {"chosen path", {u"Pictures"_s}, std::nullopt, u"$HOME/Chosen/../Chosen"_s, std::nullopt, u"Chosen"_s},
        {"empty chosen path", {u"Pictures"_s}, std::nullopt, u""_s, std::nullopt, u"Pictures"_s},
        {"bookmark wins over the path",
         {u"Moved"_s},
         std::nullopt,
         u"$HOME/Chosen"_s,
         u"Moved"_s,
         u"Moved"_s},
        {"bookmark of a folder that is gone",
         {},
         std::nullopt,
         u"$HOME/Chosen"_s,
         u"Gone"_s,
         u"Chosen"_s},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The home is renewed for every row, so the folders a row makes are checked in a home of
        // its own.
        testing::TemporaryHome::renew();
        const QString home = testing::TemporaryHome::path();
        // Turns "$HOME/Chosen/../Chosen" into "<home>/Chosen/../Chosen"; the row's expected
        // "Chosen" shows that the stored path is normalised.
        const auto expand = [&](QString text) { return text.replace(u"$HOME"_s, home); };
        for (const QString& folder : c.folders) {
            ASSERT_TRUE(QDir().mkpath(home + "/" + folder));
        }
        if (c.pictures) {
            // The record goes to user-dirs.dirs under XDG_CONFIG_HOME, where XDG_PICTURES_DIR is
            // looked up; "$HOME" stays literal in the file for the reader to expand.
            QFile dirs(qEnvironmentVariable("XDG_CONFIG_HOME") + u"/user-dirs.dirs"_s);
            ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
            dirs.write("XDG_PICTURES_DIR=\"" + c.pictures->toUtf8() + "\"\n");
        }
        UserDefaults& defaults = UserDefaults::standard();
        if (c.chosenPath)
            defaults.setString(Settings::screenshotFolderPath.name, expand(*c.chosenPath));
        if (c.bookmarkOf) {
            // The target is created before the bookmark is made, so that FolderBookmark::make has
            // an existing folder to name.
            const QString target = home + "/" + *c.bookmarkOf;
            ASSERT_TRUE(QDir().mkpath(target));
            const auto bookmark = FolderBookmark::make(target);
            ASSERT_TRUE(bookmark);
            defaults.setData(Settings::screenshotFolderBookmark.name, *bookmark);
            // For the "Gone" row the folder is removed after its bookmark is stored, so the
            // bookmark fails and the chosen path is used instead.
            if (*c.bookmarkOf == u"Gone"_s) {
                ASSERT_TRUE(QDir(target).removeRecursively());
            }
        }
        // Expected values are relative to home, so "Pictures" is compared as "<home>/Pictures".
        EXPECT_EQ(ClipboardScreenshotPreferences::directory(defaults), home + "/" + c.expected);
    }
}

TEST(ScreenshotPreferencesTest, StoredValuesOfAnotherTypeCountAsMissing)
{
    const QString home = testing::TemporaryHome::path();
    // Pictures exists so that the fallback, once the wrongly typed values are ignored, resolves to
    // it.
    ASSERT_TRUE(QDir().mkpath(home + u"/Pictures"_s));
    UserDefaults& defaults = UserDefaults::standard();
    // An integer under the path key counts as no chosen path, so the result is Pictures, as in the
    // "Pictures" row.
    defaults.setInteger(Settings::screenshotFolderPath.name, 7);
    EXPECT_EQ(ClipboardScreenshotPreferences::directory(defaults), home + u"/Pictures"_s);

    // A bookmark stored as text is no bookmark: the path is used.
    defaults.setString(Settings::screenshotFolderPath.name, home + u"/Chosen"_s);
    defaults.setString(Settings::screenshotFolderBookmark.name, home + u"/Pictures"_s);
    EXPECT_EQ(ClipboardScreenshotPreferences::directory(defaults), home + u"/Chosen"_s);
}

} // namespace
} // namespace kelmar
