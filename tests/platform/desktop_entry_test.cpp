/*
 * Tests the desktop entry reader and the catalog that gathers entries from the user's and the
 * system's application folders. The parse tests feed entry text with an id and a locale, then
 * check the fields read, which texts are refused, and how an Exec line is reduced to one program.
 * The catalog fixture points XDG_DATA_DIRS at folders under the temporary home and puts it back
 * afterwards. Each catalog test writes entry files into those folders, then asks the shared
 * catalog for its entries and for the entry that matches a running executable and its window
 * classes.
 */
#include "platform/desktop_entry.h"
#include "platform/desktop_entry_catalog.h"
#include "support/temporary_home.h"

#include <QCoreApplication>
#include "support/test_files.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;

using kelmar::testing::writeTestFile;

TEST(DesktopEntry, ReadsTheMainGroupOfAnApplicationEntry)
{
    const QByteArray text = "# comment\n"
                            "[Desktop Entry]\n"
                            "Type=Application\n"
                            "Name=Text Editor\n"
                            "Name[de]=Texteditor\n"
                            "Name[pt_BR]=Editor de texto\n"
                            "Exec=env LANG=C GDK_BACKEND=x11 \"/opt/my editor/bin/edit\" --new %F\n"
                            "TryExec=edit\n"
                            "StartupWMClass=Edit\\sMain\n"
                            "Icon=org.example.Edit\n"
                            "[Desktop Action new]\n"
                            "Name=Other group\n"
                            "Exec=other\n";
    // The id argument comes back unchanged as id. No Name[...] key matches "en_US", so the plain
    // Name is chosen.
    const auto plain = DesktopEntry::parse(text, u"org.example.Edit.desktop"_s, u"en_US"_s);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->id, u"org.example.Edit.desktop"_s);
    EXPECT_EQ(plain->name, u"Text Editor"_s);
    // The leading env word and its VAR=value words are skipped. The quoted path is unquoted, and
    // the arguments after it are dropped.
    EXPECT_EQ(plain->program, u"/opt/my editor/bin/edit"_s);
    EXPECT_EQ(plain->tryExec, u"edit"_s);
    // In a value, \s is the escaped space of the desktop entry format.
    EXPECT_EQ(plain->startupWMClass, u"Edit Main"_s);
    EXPECT_FALSE(plain->hidden);
    EXPECT_EQ(plain->icon, u"org.example.Edit"_s);
    // names holds every Name value, localized or not. The test doesn't rely on their order, so it
    // sorts them first.
    QStringList names = plain->names;
    names.sort();
    EXPECT_EQ(names, QStringList({u"Editor de texto"_s, u"Text Editor"_s, u"Texteditor"_s}));

    // "de_DE" has no exact key and falls back to Name[de]. "pt_BR.UTF-8" loses its encoding and
    // matches Name[pt_BR]. "pt_PT" matches neither, so the plain Name is used.
    EXPECT_EQ(DesktopEntry::parse(text, {}, u"de_DE"_s)->name, u"Texteditor"_s);
    EXPECT_EQ(DesktopEntry::parse(text, {}, u"pt_BR.UTF-8"_s)->name, u"Editor de texto"_s);
    EXPECT_EQ(DesktopEntry::parse(text, {}, u"pt_PT"_s)->name, u"Text Editor"_s);

    struct Refused {
        const char* why;
        QByteArray text;
    };
    // Each text lacks something the reader requires: Type=Application, a Name, or [Desktop Entry]
    // as the first group.
    for (const auto& [why, refused] : std::vector<Refused>{
             {"a link", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.com\n"},
             {"no name", "[Desktop Entry]\nType=Application\nExec=tool\n"},
             {"another group first", "[Other]\nType=Application\n[Desktop Entry]\nType=Application\nName=X\n"},
             {"no group", "Type=Application\nName=X\n"},
         }) {
        EXPECT_FALSE(DesktopEntry::parse(refused, {}, u"C"_s).has_value()) << why;
    }
    // A hidden entry is returned even without Name or Exec. This lets a user's copy mark a system
    // entry hidden, as gone.desktop does in the catalog test.
    const auto hidden = DesktopEntry::parse("[Desktop Entry]\nType=Application\nHidden=true\n", {}, u"C"_s);
    ASSERT_TRUE(hidden.has_value());
    EXPECT_TRUE(hidden->hidden);
}

TEST(DesktopEntry, ExecProgramFollowsTheQuotingRules)
{
    // The rules traced: the %U field code is dropped, and leading blanks are skipped. Inside
    // quotes, \" yields a quote. The -u option of env consumes its argument X. env followed only
    // by an assignment has no program, so the result is empty.
    for (const auto& [exec, program] : std::vector<std::pair<QString, QString>>{
             {u"gedit %U"_s, u"gedit"_s},
             {u"  /usr/bin/app"_s, u"/usr/bin/app"_s},
             {uR"("/opt/A \"B\"/run" --x)"_s, uR"(/opt/A "B"/run)"_s},
             {u"env -u X A=1 prog arg"_s, u"prog"_s},
             {u"/usr/bin/env A=1"_s, QString()},
             {QString(), QString()},
         })
        EXPECT_EQ(DesktopEntry::execProgram(exec), program) << exec.toStdString();
}

// Every test here reads XDG_DATA_DIRS, so the variable is saved in SetUp and restored in TearDown.
class DesktopEntryCatalogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousDataDirs_ = qgetenv("XDG_DATA_DIRS");
        system_ = testing::TemporaryHome::path() + "/system";
        // The relative middle element is expected to be dropped, as the applicationFolders check
        // below shows.
        qputenv("XDG_DATA_DIRS", (system_ + "/first:relative/ignored:" + system_ + "/second").toUtf8());
        user_ = testing::TemporaryHome::path() + "/.local/share/applications";
    }
    void TearDown() override { qputenv("XDG_DATA_DIRS", previousDataDirs_); }

    // Builds a minimal Application entry. Each line in extra must end with its own newline.
    static QByteArray entry(const QString& name, const QString& exec, const QString& extra = {})
    {
        return ("[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n" + extra).toUtf8();
    }

    QByteArray previousDataDirs_;
    QString system_;
    QString user_;
};

TEST_F(DesktopEntryCatalogTest, UserEntriesHideSystemOnesAndMatchesFollowTheirOrder)
{
    // The user folder comes first, then each absolute data dir in the order given with
    // /applications appended. relative/ignored does not appear.
    EXPECT_EQ(DesktopEntryCatalog::applicationFolders(),
              (QStringList{user_, system_ + "/first/applications", system_ + "/second/applications"}));

    // Canonical path of this test binary, so one entry's Exec names the very program that runs.
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    writeTestFile(system_ + "/first/applications/viewer.desktop", entry(u"System Viewer"_s, u"viewer"_s));
    // Same id in the user folder: the expected list shows only "My Viewer", so the user entry
    // replaces the system one.
    writeTestFile(user_ + "/viewer.desktop", entry(u"My Viewer"_s, u"viewer"_s));
    writeTestFile(system_ + "/second/applications/gone.desktop", entry(u"Gone"_s, u"gone"_s));
    // The hidden user copy removes gone.desktop from the entries altogether.
    writeTestFile(user_ + "/gone.desktop", "[Desktop Entry]\nType=Application\nHidden=true\n");
    // An entry in a subfolder gets the subfolder joined with '-' as its id: kde/tool.desktop
    // becomes kde-tool.desktop.
    writeTestFile(system_ + "/first/applications/kde/tool.desktop", entry(u"Nested Tool"_s, u"tool"_s));
    writeTestFile(system_ + "/first/applications/self.desktop", entry(u"Test Program"_s, self));
    writeTestFile(system_ + "/first/applications/byname.desktop", entry(u"By Name"_s, u"/elsewhere/runner"_s));
    writeTestFile(system_ + "/first/applications/org.example.Mail.desktop", entry(u"Mail"_s, u"python3 mail.py"_s));
    writeTestFile(system_ + "/first/applications/declared.desktop",
              entry(u"Declared"_s, u"launcher"_s, u"StartupWMClass=Declared-Window\n"_s));

    DesktopEntryCatalog& catalog = DesktopEntryCatalog::shared();
    QStringList ids;
    for (const DesktopEntry& found : catalog.entries())
        ids.append(found.id + "=" + found.name);
    ids.sort();
    EXPECT_EQ(ids, (QStringList{u"byname.desktop=By Name"_s, u"declared.desktop=Declared"_s,
                                u"kde-tool.desktop=Nested Tool"_s, u"org.example.Mail.desktop=Mail"_s,
                                u"self.desktop=Test Program"_s, u"viewer.desktop=My Viewer"_s}));

    const auto name = [&](const QString& executable, const QStringList& classes) {
        const auto found = catalog.findRunningApplication(executable, classes);
        return found ? found->name : QString();
    };
    // Matched by the full executable path.
    EXPECT_EQ(name(self, {}), u"Test Program"_s);                        // the program itself
    // No Exec has this path, but "runner" is the same file name as /elsewhere/runner.
    EXPECT_EQ(name(u"/usr/lib/other/runner"_s, {}), u"By Name"_s);        // same file name
    // No file name matches "python3.11". The class "Mail" equals the last dot-separated part of
    // org.example.Mail.desktop's id.
    EXPECT_EQ(name(u"/usr/bin/python3.11"_s, {u"mail"_s, u"Mail"_s}), u"Mail"_s); // class = id's last part
    // self would also match "Test Program" by path. "Declared" wins through StartupWMClass,
    // matched here despite the case difference.
    EXPECT_EQ(name(self, {u"x"_s, u"declared-window"_s}), u"Declared"_s); // StartupWMClass first
    EXPECT_EQ(name(u"/usr/bin/unknown"_s, {u"nothing"_s}), QString());
    EXPECT_EQ(name(QString(), {}), QString());

    // A new entry is seen without a restart (its folder's time moves on).
    writeTestFile(user_ + "/late.desktop", entry(u"Late"_s, u"late-program"_s));
    // The folder's modification time is moved two seconds forward, and its access time is kept.
    // The catalog then sees a changed folder even if the new file was written within the same
    // timestamp as the earlier scan.
    struct stat folder {};
    ASSERT_EQ(::stat(QFile::encodeName(user_).constData(), &folder), 0);
    const struct timespec times[2] = {folder.st_atim, {folder.st_mtim.tv_sec + 2, folder.st_mtim.tv_nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(user_).constData(), times, 0), 0);
    // Found by the file name "late-program" after the rescan.
    EXPECT_EQ(name(u"/opt/late-program"_s, {}), u"Late"_s);
}

} // namespace
} // namespace kelmar
