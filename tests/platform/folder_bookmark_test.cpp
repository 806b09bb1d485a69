#include "platform/folder_bookmark.h"
#include "platform/xdg_user_dirs.h"
#include "support/temporary_home.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;

TEST(FolderBookmarkTest, FindsTheFolderAgainAndNoticesAReplacement)
{
    const QString home = testing::TemporaryHome::path();
    const QString folder = home + u"/Shots"_s;
    ASSERT_TRUE(QDir().mkpath(folder));

    // Made through a link and a redundant component, it records the real folder.
    ASSERT_TRUE(QFile::link(folder, home + u"/link"_s));
    const auto bookmark = FolderBookmark::make(home + u"/link/./"_s);
    ASSERT_TRUE(bookmark);
    const auto resolved = FolderBookmark::resolve(*bookmark);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->path, folder);
    EXPECT_FALSE(resolved->isStale);

    // Another folder of the same name (the first one still exists, so it cannot share
    // its inode): still found, but stale.
    ASSERT_TRUE(QDir().rename(folder, home + u"/Old Shots"_s));
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto replaced = FolderBookmark::resolve(*bookmark);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->path, folder);
    EXPECT_TRUE(replaced->isStale);

    // Gone, or a file in its place: not found.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_FALSE(FolderBookmark::resolve(*bookmark));
    QFile file(folder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(FolderBookmark::resolve(*bookmark));
}

TEST(FolderBookmarkTest, RefusesWhatIsNoFolderOrNoBookmark)
{
    const QString home = testing::TemporaryHome::path();
    EXPECT_EQ(FolderBookmark::make(home + u"/absent"_s).error().code, ENOENT);
    QFile file(home + u"/file"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(FolderBookmark::make(home + u"/file"_s).error().code, ENOTDIR);

    for (const QByteArray& data : {QByteArray(), QByteArray("not json"), QByteArray("[1]"),
                                   QByteArray(R"({"path": "relative", "device": 1, "inode": 2})"),
                                   QByteArray(R"({"path": "/", "device": -1, "inode": 2})"),
                                   QByteArray(R"({"path": "/", "inode": 2})")})
        EXPECT_FALSE(FolderBookmark::resolve(data)) << data.toStdString();
}

TEST(XdgUserDirsTest, ReadsTheRecordedFolders)
{
    const QString home = testing::TemporaryHome::path();
    const QString dirsPath = qEnvironmentVariable("XDG_CONFIG_HOME") + u"/user-dirs.dirs"_s;
    const auto record = [&](const QByteArray& lines) {
        QFile dirs(dirsPath);
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly | QIODevice::Truncate));
        dirs.write(lines);
    };
    // Nothing recorded: the usual names below the home folder.
    QFile::remove(dirsPath);
    EXPECT_EQ(picturesDirectory(), home + u"/Pictures"_s);
    EXPECT_EQ(desktopDirectory(), home + u"/Desktop"_s);

    record("# written by xdg-user-dirs-update\n"
           "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
           "XDG_PICTURES_DIR=\"/srv/Bilder mit \\\"Anf\xc3\xbchrung\\\"/\"\n");
    EXPECT_EQ(desktopDirectory(), home + u"/Schreibtisch"_s);
    EXPECT_EQ(picturesDirectory(), u"/srv/Bilder mit \"Anführung\""_s);

    // The home folder itself means switched off; a value that is no absolute path is not
    // understood. Both mean the usual folder. The file is read afresh on each call.
    record("XDG_DESKTOP_DIR=\"$HOME/\"\n"
           "XDG_PICTURES_DIR=Bilder\n");
    EXPECT_EQ(desktopDirectory(), home + u"/Desktop"_s);
    EXPECT_EQ(picturesDirectory(), home + u"/Pictures"_s);
    record("XDG_DESKTOP_DIR=\"Schreibtisch\"\n"
           "XDG_PICTURES_DIR=\"$HOME\"\n");
    EXPECT_EQ(desktopDirectory(), home + u"/Desktop"_s);
    EXPECT_EQ(picturesDirectory(), home + u"/Pictures"_s);
    // Neither Qt's own resources nor a path the system would read only up to a zero byte.
    record(QByteArrayLiteral("XDG_DESKTOP_DIR=\":/Desktop\"\n"
                             "XDG_PICTURES_DIR=\"/etc\0/Pictures\"\n"));
    EXPECT_EQ(desktopDirectory(), home + u"/Desktop"_s);
    EXPECT_EQ(picturesDirectory(), home + u"/Pictures"_s);
    QFile::remove(dirsPath);
}

} // namespace
} // namespace kelmar
