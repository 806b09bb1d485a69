#include "platform/desktop_entry.h"
#include "platform/desktop_integration.h"
#include "support/qstring_printer.h"

#include "support/test_files.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;

const QByteArray entryTemplate = "# notes about the template\n"
                                 "[Desktop Entry]\n"
                                 "Type=Application\n"
                                 "Name=Kelmar Clipboard\n"
                                 "Exec=KelmarClipboard %u\n"
                                 "TryExec=KelmarClipboard\n"
                                 "MimeType=x-scheme-handler/kelmar-clipboard;\n"
                                 "StartupWMClass=KelmarClipboard\n";

// The two lines a program path turns into, exactly as they stand in the entry file.
struct EntryCase {
    const char* why;
    QString program;
    QByteArray execLine;
    QByteArray tryExecLine;
    bool percent = false; // the reader keeps %% as written
};

TEST(DesktopIntegration, TheEntryQuotesTheProgramPathByTheDesktopEntryRules)
{
    const EntryCase cases[] = {
        {"plain", u"/opt/kelmar/KelmarClipboard"_s, "Exec=/opt/kelmar/KelmarClipboard %u",
         "TryExec=/opt/kelmar/KelmarClipboard"},
        {"spaces", u"/home/a b/Kelmar Clipboard.app/Contents/MacOS/KelmarClipboard"_s,
         "Exec=\"/home/a b/Kelmar Clipboard.app/Contents/MacOS/KelmarClipboard\" %u",
         "TryExec=/home/a b/Kelmar Clipboard.app/Contents/MacOS/KelmarClipboard"},
        {"quotes", u"/tmp/it's \"here\"/K"_s, "Exec=\"/tmp/it's \\\\\"here\\\\\"/K\" %u", "TryExec=/tmp/it's \"here\"/K"},
        {"dollar and grave accent", u"/tmp/a$b`c/K"_s, "Exec=\"/tmp/a\\\\$b\\\\`c/K\" %u", "TryExec=/tmp/a$b`c/K"},
        {"backslash", u"/tmp/back\\slash/K"_s, "Exec=\"/tmp/back\\\\\\\\slash/K\" %u", "TryExec=/tmp/back\\\\slash/K"},
        {"percent", u"/tmp/100%/K"_s, "Exec=/tmp/100%%/K %u", "TryExec=/tmp/100%/K", true},
        {"percent and space", u"/tmp/100 %u/K"_s, "Exec=\"/tmp/100 %%u/K\" %u", "TryExec=/tmp/100 %u/K", true},
        {"non-ASCII", u"/home/jürgen/Программы/K"_s, u"Exec=/home/jürgen/Программы/K %u"_s.toUtf8(),
         u"TryExec=/home/jürgen/Программы/K"_s.toUtf8()},
        {"semicolon and hash", u"/tmp/a;b#c/K"_s, "Exec=\"/tmp/a;b#c/K\" %u", "TryExec=/tmp/a;b#c/K"},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.why);
        const auto entry = DesktopIntegration::entryFor(entryTemplate, c.program);
        ASSERT_TRUE(entry.hasValue());
        const QList<QByteArray> lines = entry->split('\n');
        EXPECT_TRUE(lines.contains(c.execLine)) << entry->constData();
        EXPECT_TRUE(lines.contains(c.tryExecLine)) << entry->constData();
        EXPECT_EQ(lines.count("Icon=com.kelmar.clipboard"), 1);
        EXPECT_EQ(lines.count("NoDisplay=false"), 1);
        EXPECT_EQ(lines.count("MimeType=x-scheme-handler/kelmar-clipboard;"), 1);
        EXPECT_EQ(lines.first(), "[Desktop Entry]") << "the template's notes stay out";
        // Our own reader of entries finds the program again.
        const auto parsed = DesktopEntry::parse(*entry, u"com.kelmar.clipboard.desktop"_s, u"en"_s);
        ASSERT_TRUE(parsed.has_value());
        if (!c.percent) {
            EXPECT_EQ(parsed->program, c.program);
        }
    }
}

TEST(DesktopIntegration, APathThatCannotBeQuotedSafelyIsRefused)
{
    for (const QString& program : {u"/tmp/line\nbreak/K"_s, u"/tmp/tab\there/K"_s, u"/tmp/bell\u0007/K"_s,
                                   u"/tmp/c1\u0085/K"_s, u"relative/K"_s, QString()}) {
        const auto entry = DesktopIntegration::entryFor(entryTemplate, program);
        ASSERT_FALSE(entry.hasValue()) << qPrintable(program);
        EXPECT_EQ(entry.error().code, DesktopIntegrationError::Code::unwritablePath);
    }
}

constexpr const char* type = "x-scheme-handler/kelmar-clipboard";
constexpr const char* id = "com.kelmar.clipboard.desktop";

struct MimeAppsCase {
    const char* why;
    std::optional<QByteArray> before;
    std::optional<QByteArray> after; // nothing: the file stays as it is
};

TEST(DesktopIntegration, OnlyTheOneDefaultLineOfMimeappsListChanges)
{
    const QByteArray others = "# my associations\n"
                              "[Added Associations]\n"
                              "x-scheme-handler/kelmar-clipboard=old.desktop;\n"
                              "\n"
                              "[Default Applications]\n"
                              "text/html=firefox.desktop\n"
                              "  # keep me\n"
                              "x-scheme-handler/mailto=thunderbird.desktop\n"
                              "\n"
                              "[Removed Associations]\n"
                              "image/png=gimp.desktop;\n";
    const MimeAppsCase cases[] = {
        {"no file", std::nullopt, "[Default Applications]\nx-scheme-handler/kelmar-clipboard=com.kelmar.clipboard.desktop\n"},
        {"empty file", QByteArray(), "[Default Applications]\nx-scheme-handler/kelmar-clipboard=com.kelmar.clipboard.desktop\n"},
        {"added at the end of the group", others,
         QByteArray(others).replace("thunderbird.desktop\n",
                                    "thunderbird.desktop\nx-scheme-handler/kelmar-clipboard=com.kelmar.clipboard.desktop\n")},
        {"another handler replaced",
         "[Default Applications]\r\ntext/html=firefox.desktop\r\nx-scheme-handler/kelmar-clipboard = other.desktop;ours.desktop\r\n# end",
         "[Default Applications]\r\ntext/html=firefox.desktop\r\nx-scheme-handler/kelmar-clipboard=com.kelmar.clipboard.desktop\n# end"},
        {"already ours", "[Default Applications]\nx-scheme-handler/kelmar-clipboard=com.kelmar.clipboard.desktop\n", std::nullopt},
        {"already ours with a semicolon", "a=b\n[Default Applications]\nx-scheme-handler/kelmar-clipboard=com.kelmar.clipboard.desktop;",
         std::nullopt},
        {"later duplicates removed",
         "[Default Applications]\nx-scheme-handler/kelmar-clipboard=com.kelmar.clipboard.desktop\nx=y\n"
         "x-scheme-handler/kelmar-clipboard=evil.desktop\n",
         "[Default Applications]\nx-scheme-handler/kelmar-clipboard=com.kelmar.clipboard.desktop\nx=y\n"},
        {"group added after a file without a last line break", "[Added Associations]\ntext/plain=gedit.desktop;",
         "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"
         "x-scheme-handler/kelmar-clipboard=com.kelmar.clipboard.desktop\n"},
        {"bytes that are not text kept", QByteArray("[Default Applications]\nweird=\xff\xfe\n"),
         QByteArray("[Default Applications]\nweird=\xff\xfe\nx-scheme-handler/kelmar-clipboard=com.kelmar.clipboard.desktop\n")},
    };
    for (const MimeAppsCase& c : cases) {
        SCOPED_TRACE(c.why);
        const auto after = DesktopIntegration::withDefaultHandler(c.before, type, id);
        EXPECT_EQ(after, c.after) << (after ? after->constData() : "unchanged");
    }
}

struct stat statOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << qPrintable(path);
    return info;
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using kelmar::testing::writeTestFile;

class DesktopIntegrationFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        writeTestFile(resources() + "/com.kelmar.clipboard.desktop", entryTemplate);
        writeTestFile(resources() + "/com.kelmar.clipboard.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n");
        places = {folder.path() + "/data/applications", folder.path() + "/data/icons/hicolor/scalable/apps",
                  folder.path() + "/config/mimeapps.list"};
    }

    QString resources() const { return folder.path() + "/app/Contents/Resources"; }
    QString entryPath() const { return places.applicationsFolder + "/com.kelmar.clipboard.desktop"; }
    QString iconPath() const { return places.iconsFolder + "/com.kelmar.clipboard.svg"; }

    QTemporaryDir folder;
    DesktopIntegrationPlaces places;
    const QString program = u"/opt/Kelmar Clipboard.app/Contents/MacOS/KelmarClipboard"_s;
};

TEST_F(DesktopIntegrationFiles, TheFirstStartWritesEverythingAndASecondWritesNothing)
{
    const QByteArray mimeApps = "[Default Applications]\ntext/html=firefox.desktop\n";
    writeTestFile(places.mimeAppsList, mimeApps);
    ASSERT_EQ(::chmod(QFile::encodeName(places.mimeAppsList).constData(), 0644), 0);

    const auto first = DesktopIntegration::registerProgram(program, resources(), places);
    ASSERT_TRUE(first.hasValue()) << qPrintable(first.error().description());
    EXPECT_TRUE(first->entry && first->icon && first->defaultHandler);
    EXPECT_TRUE(contentsOf(entryPath()).contains("Exec=\"" + program.toUtf8() + "\" %u\n"));
    EXPECT_EQ(contentsOf(iconPath()), contentsOf(resources() + "/com.kelmar.clipboard.svg"));
    EXPECT_EQ(contentsOf(places.mimeAppsList), mimeApps + "x-scheme-handler/kelmar-clipboard=com.kelmar.clipboard.desktop\n");
    EXPECT_EQ(statOf(places.mimeAppsList).st_mode & 0777, 0644u) << "the user's file keeps its permissions";
    EXPECT_EQ(statOf(entryPath()).st_mode & 0777, 0600u);

    const struct stat entryBefore = statOf(entryPath());
    const struct stat iconBefore = statOf(iconPath());
    const struct stat listBefore = statOf(places.mimeAppsList);
    const auto second = DesktopIntegration::registerProgram(program, resources(), places);
    ASSERT_TRUE(second.hasValue());
    EXPECT_FALSE(second->any());
    // Not rewritten: the same files (an atomic write would give new ones), untouched.
    for (const auto& [before, path] : {std::pair{entryBefore, entryPath()}, std::pair{iconBefore, iconPath()},
                                       std::pair{listBefore, places.mimeAppsList}}) {
        const struct stat after = statOf(path);
        EXPECT_EQ(after.st_ino, before.st_ino) << qPrintable(path);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << qPrintable(path);
    }

    // Another program took the URL type over: only that line is put back.
    writeTestFile(places.mimeAppsList, mimeApps + "x-scheme-handler/kelmar-clipboard=thief.desktop\n");
    const auto third = DesktopIntegration::registerProgram(program, resources(), places);
    ASSERT_TRUE(third.hasValue());
    EXPECT_FALSE(third->entry || third->icon);
    EXPECT_TRUE(third->defaultHandler);
    EXPECT_EQ(contentsOf(places.mimeAppsList), mimeApps + "x-scheme-handler/kelmar-clipboard=com.kelmar.clipboard.desktop\n");

    // The program moved (another build folder, or installed): the entry follows it.
    const auto moved = DesktopIntegration::registerProgram(u"/opt/other/KelmarClipboard"_s, resources(), places);
    ASSERT_TRUE(moved.hasValue());
    EXPECT_TRUE(moved->entry);
    EXPECT_FALSE(moved->icon || moved->defaultHandler);
    EXPECT_TRUE(contentsOf(entryPath()).contains("Exec=/opt/other/KelmarClipboard %u\n"));
}

TEST_F(DesktopIntegrationFiles, ALinkedMimeappsListIsEditedWhereItLeads)
{
    const QString target = folder.path() + "/dotfiles/mimeapps.list";
    writeTestFile(target, "[Default Applications]\n");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(places.mimeAppsList).path()));
    ASSERT_TRUE(QFile::link(target, places.mimeAppsList));

    ASSERT_TRUE(DesktopIntegration::registerProgram(program, resources(), places).hasValue());
    EXPECT_TRUE(QFileInfo(places.mimeAppsList).isSymLink());
    EXPECT_EQ(contentsOf(target), "[Default Applications]\nx-scheme-handler/kelmar-clipboard=com.kelmar.clipboard.desktop\n");
}

TEST_F(DesktopIntegrationFiles, AnUnwritablePathOrAMissingTemplateWritesNothing)
{
    const auto refused = DesktopIntegration::registerProgram(u"/tmp/new\nline/KelmarClipboard"_s, resources(), places);
    ASSERT_FALSE(refused.hasValue());
    EXPECT_EQ(refused.error().code, DesktopIntegrationError::Code::unwritablePath);
    EXPECT_FALSE(QFileInfo::exists(entryPath()));
    EXPECT_FALSE(QFileInfo::exists(places.mimeAppsList));

    ASSERT_TRUE(QFile::remove(resources() + "/com.kelmar.clipboard.desktop"));
    const auto missing = DesktopIntegration::registerProgram(program, resources(), places);
    ASSERT_FALSE(missing.hasValue());
    EXPECT_EQ(missing.error().code, DesktopIntegrationError::Code::missingResource);
    EXPECT_FALSE(QFileInfo::exists(places.mimeAppsList));
}

} // namespace
} // namespace kelmar
