/*
 * Tests how the program registers itself with a freedesktop desktop. It writes a desktop entry
 * from a template, installs its icon, and makes itself the default handler of its URL scheme in
 * mimeapps.list. entryFor and withDefaultHandler are checked as pure functions on bytes.
 * registerProgram is checked against a temporary tree, where the places struct sends every
 * destination below one QTemporaryDir. The fixture copies /bin/true as the program so a real
 * launcher can start it. The tests check what is written, that a repeated call leaves files
 * untouched, and which program paths are refused.
 */
#include "platform/desktop_entry.h"
#include "platform/desktop_integration.h"
#include "support/qstring_printer.h"

#include "support/test_files.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;

// The comment before the group must not reach the written entry. Icon and NoDisplay lines must
// appear exactly once, though the template has neither.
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
    // Raw bytes of the file line: an Exec value is escaped twice, once for quoting and once for
    // the string value, so backslashes multiply.
    QByteArray execLine;
    QByteArray tryExecLine;
    bool percent = false; // the reader keeps %% as written
};

TEST(DesktopIntegration, TheEntryQuotesTheProgramPathByTheDesktopEntryRules)
{
    // Traced for "quotes": within double quotes a " becomes \", and the value escaping turns that
    // backslash into \\. The file line is Exec="/tmp/it's \\"here\\"/K" %u. A single backslash in
    // the path becomes four in Exec but only two in TryExec, which is a plain string. A % is
    // doubled and forces no quotes; a space, ';' or '#' forces quotes.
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
        // The result offers hasValue() and error(). Its value holds the whole entry file as bytes.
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
        // For the percent cases the reader keeps %% as written, so the read-back program differs
        // from the path and is not compared.
        if (!c.percent) {
            EXPECT_EQ(parsed->program, c.program);
        }
    }
}

TEST(DesktopIntegration, APathThatCannotBeQuotedSafelyIsRefused)
{
    // Control characters (newline, tab, BEL, the C1 character U+0085), a relative path and an
    // empty path are all refused with unwritablePath.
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
    // nullopt means withDefaultHandler reports no change, so nothing should be written.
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
    // Traced rules: a missing or empty file gets a new [Default Applications] group. A key written
    // with spaces around '=' is still found and replaced, and other CRLF lines keep their endings
    // while the new line ends in \n. A trailing ';' after our id counts as already ours. Only the
    // first line for the type is kept, and later duplicates are removed. A file without a final
    // newline gets one before a blank line and the new group. Bytes that aren't valid UTF-8 pass
    // through untouched.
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
        {"a duplicate on the last, unended line removed: the line before it keeps its line break",
         "[Default Applications]\nx-scheme-handler/kelmar-clipboard=a.desktop\n\nx-scheme-handler/kelmar-clipboard=b.desktop",
         "[Default Applications]\nx-scheme-handler/kelmar-clipboard=com.kelmar.clipboard.desktop\n\n"},
        {"group added after a file without a last line break", "[Added Associations]\ntext/plain=gedit.desktop;",
         "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"
         "x-scheme-handler/kelmar-clipboard=com.kelmar.clipboard.desktop\n"},
        {"bytes that are not text kept", QByteArray("[Default Applications]\nweird=\xff\xfe\n"),
         QByteArray("[Default Applications]\nweird=\xff\xfe\nx-scheme-handler/kelmar-clipboard=com.kelmar.clipboard.desktop\n")},
    };
    for (const MimeAppsCase& c : cases) {
        SCOPED_TRACE(c.why);
        // c.before being nullopt stands for a file that doesn't exist.
        const auto after = DesktopIntegration::withDefaultHandler(c.before, type, id);
        EXPECT_EQ(after, c.after) << (after ? after->constData() : "unchanged");
    }
}

// The EXPECT reports a failed stat. The caller then gets a zeroed struct, so later comparisons
// fail visibly instead of crashing.
struct stat statOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << qPrintable(path);
    return info;
}

// A missing or unreadable file reads as empty bytes.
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
        // registerProgram reads the entry template and the icon from the resources folder.
        writeTestFile(resources() + "/com.kelmar.clipboard.desktop", entryTemplate);
        writeTestFile(resources() + "/com.kelmar.clipboard.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n");
        // Every destination lies below the temporary folder, so the user's real desktop files are
        // never touched.
        places = {folder.path() + "/data/applications", folder.path() + "/data/icons/hicolor/scalable/apps",
                  folder.path() + "/config/mimeapps.list", folder.path() + "/data/launchers"};
        // The spaces in this path make the written Exec value quoted.
        program = makeProgram(folder.path() + "/opt/Kelmar Clipboard.app/Contents/MacOS/KelmarClipboard");
    }

    // A program file below the test folder (a copy of true, so a desktop can start it),
    // the folders down to it made 0755 whatever the umask.
    QString makeProgram(const QString& path) const
    {
        // QFile::copy fails if the target exists, hence the earlier remove. The loop walks up from
        // the file to the last folder below the temporary folder and sets 0755 on each. This way
        // the ownership checks in registerProgram see nothing others can write.
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(QStringLiteral("/bin/true"), path));
        for (QString step = path; step.startsWith(folder.path() + u'/'); step = QFileInfo(step).path())
            EXPECT_EQ(::chmod(QFile::encodeName(step).constData(), 0755), 0);
        return path;
    }

    QString resources() const { return folder.path() + "/app/Contents/Resources"; }
    QString entryPath() const { return places.applicationsFolder + "/com.kelmar.clipboard.desktop"; }
    QString iconPath() const { return places.iconsFolder + "/com.kelmar.clipboard.svg"; }

    QTemporaryDir folder;
    DesktopIntegrationPlaces places;
    QString program;
};

TEST_F(DesktopIntegrationFiles, TheFirstStartWritesEverythingAndASecondWritesNothing)
{
    const QByteArray mimeApps = "[Default Applications]\ntext/html=firefox.desktop\n";
    writeTestFile(places.mimeAppsList, mimeApps);
    // A known mode of 0644 makes it possible to check that editing mimeapps.list keeps it.
    ASSERT_EQ(::chmod(QFile::encodeName(places.mimeAppsList).constData(), 0644), 0);

    const auto first = DesktopIntegration::registerProgram(program, resources(), places);
    ASSERT_TRUE(first.hasValue()) << qPrintable(first.error().description());
    // The three flags report which of the entry, the icon and the default handler were written.
    EXPECT_TRUE(first->entry && first->icon && first->defaultHandler);
    EXPECT_TRUE(contentsOf(entryPath()).contains("Exec=\"" + program.toUtf8() + "\" %u\n"));
    EXPECT_EQ(contentsOf(iconPath()), contentsOf(resources() + "/com.kelmar.clipboard.svg"));
    // The line is appended at the end of the existing [Default Applications] group.
    EXPECT_EQ(contentsOf(places.mimeAppsList), mimeApps + "x-scheme-handler/kelmar-clipboard=com.kelmar.clipboard.desktop\n");
    EXPECT_EQ(statOf(places.mimeAppsList).st_mode & 0777, 0644u) << "the user's file keeps its permissions";
    // The entry is written 0600, whatever the umask.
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
        // An unchanged inode and nanosecond mtime show the file was not replaced or rewritten.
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
    const QString other = makeProgram(folder.path() + "/other/KelmarClipboard");
    const auto moved = DesktopIntegration::registerProgram(other, resources(), places);
    ASSERT_TRUE(moved.hasValue());
    EXPECT_TRUE(moved->entry);
    EXPECT_FALSE(moved->icon || moved->defaultHandler);
    EXPECT_TRUE(contentsOf(entryPath()).contains("Exec=" + other.toUtf8() + " %u\n"));
}

// The target gets the new line while the link stays a link, so the edit is written through it and
// does not replace it.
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

TEST_F(DesktopIntegrationFiles, OnlyAProgramNoOtherUserCanReplaceIsRegistered)
{
    // What another user could have done to the folders above a copy of the program.
    const auto chmodPath = [](const QString& path, mode_t mode) { return ::chmod(QFile::encodeName(path).constData(), mode) == 0; };
    // One case per change another user could make to the folders above a program copy. Each case
    // uses its own top folder.
    const struct {
        const char* why;
        const char* below; // the program's folder below the test folder
        // Returns false when the setup can't be made, and the case is then skipped.
        std::function<bool(const QString& top, const QString& program)> prepare; // false: skip (needs root)
        bool registered;
    } cases[] = {
        {"private folders", "a/b", [](const QString&, const QString&) { return true; }, true},
        {"a folder open to everyone", "a/b", [&](const QString& top, const QString&) { return chmodPath(top + "/a", 0777); }, false},
        {"a folder open to its group", "a/b", [&](const QString& top, const QString&) { return chmodPath(top + "/a/b", 0775); }, false},
        {"a program others can write", "a/b", [&](const QString&, const QString& program) { return chmodPath(program, 0757); }, false},
        {"a sticky folder open to everyone", "a/b", [&](const QString& top, const QString&) { return chmodPath(top + "/a", 01777); }, true},
        {"a folder of another user", "a/b",
         [](const QString& top, const QString&) {
             // Giving a folder away to uid 65534 needs root. Without root the case is skipped.
             return ::geteuid() == 0 && ::chown(QFile::encodeName(top + "/a").constData(), 65534, 65534) == 0;
         },
         false},
        {"a link through a folder open to everyone", "link/b",
         [&](const QString& top, const QString&) {
             // The written path passes a link into a folder anyone can change.
             return QDir(top + "/link").removeRecursively() && !makeProgram(top + "/open/b/KelmarClipboard").isEmpty()
                 && chmodPath(top + "/open", 0777) && QFile::link(top + "/open", top + "/link");
         },
         false},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QString top = folder.path() + u"/case-%1"_s.arg(++index);
        const QString path = makeProgram(top + u'/' + QLatin1String(c.below) + u"/KelmarClipboard"_s);
        if (!c.prepare(top, path))
            continue;
        // An earlier registration stays exactly as it was when this one is refused.
        writeTestFile(entryPath(), "[Desktop Entry]\nExec=earlier\n");
        const auto result = DesktopIntegration::registerProgram(path, resources(), places);
        EXPECT_EQ(result.hasValue(), c.registered) << (result ? "" : qPrintable(result.error().description()));
        if (c.registered) {
            EXPECT_TRUE(contentsOf(entryPath()).contains("Exec=" + path.toUtf8() + " %u\n"));
        } else {
            // Every refusal in this table carries changeableByOthers.
            EXPECT_EQ(result.error().code, DesktopIntegrationError::Code::changeableByOthers);
            EXPECT_EQ(contentsOf(entryPath()), "[Desktop Entry]\nExec=earlier\n");
        }
    }
}

TEST_F(DesktopIntegrationFiles, AProgramPathWithAPercentSignIsRegisteredThroughALinkWithoutIt)
{
    // A '%' in the path would need %% in Exec. The expected result instead goes through a symbolic
    // link, named after the program file, in the launchers folder.
    const QString path = makeProgram(folder.path() + "/100% sure/Kelmar Clipboard.app/Contents/MacOS/KelmarClipboard");
    const auto result = DesktopIntegration::registerProgram(path, resources(), places);
    ASSERT_TRUE(result.hasValue()) << qPrintable(result.error().description());
    const QString link = places.launchersFolder + "/KelmarClipboard";
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), path);
    const QByteArray entry = contentsOf(entryPath());
    EXPECT_TRUE(entry.contains("Exec=" + link.toUtf8() + " %u\n")) << entry.constData();
    EXPECT_TRUE(entry.contains("TryExec=" + link.toUtf8() + "\n")) << entry.constData();
    // No "%%" may appear anywhere in the entry.
    EXPECT_FALSE(entry.contains('%' + QByteArray("%")));
    // A second start finds everything in place.
    const auto again = DesktopIntegration::registerProgram(path, resources(), places);
    ASSERT_TRUE(again.hasValue());
    EXPECT_FALSE(again->any());

    // GLib, which starts the URL handler, accepts the entry it was refusing with "%%".
    if (QStandardPaths::findExecutable(u"gio"_s).isEmpty())
        GTEST_SKIP() << "gio is not installed";
    QProcess gio;
    // Launching the entry starts the /bin/true copy through the link, which exits 0. The wait is
    // limited to ten seconds.
    gio.start(u"gio"_s, {u"launch"_s, entryPath()});
    ASSERT_TRUE(gio.waitForFinished(10'000));
    EXPECT_EQ(gio.exitCode(), 0) << gio.readAllStandardError().constData();
}

TEST_F(DesktopIntegrationFiles, AnUnwritablePathOrAMissingTemplateWritesNothing)
{
    // The path is refused before anything is written: neither the entry nor mimeapps.list exists
    // afterwards.
    const auto refused = DesktopIntegration::registerProgram(u"/tmp/new\nline/KelmarClipboard"_s, resources(), places);
    ASSERT_FALSE(refused.hasValue());
    EXPECT_EQ(refused.error().code, DesktopIntegrationError::Code::unwritablePath);
    EXPECT_FALSE(QFileInfo::exists(entryPath()));
    EXPECT_FALSE(QFileInfo::exists(places.mimeAppsList));

    ASSERT_TRUE(QFile::remove(resources() + "/com.kelmar.clipboard.desktop"));
    // Without the template the result is missingResource, and mimeapps.list is still not created.
    const auto missing = DesktopIntegration::registerProgram(program, resources(), places);
    ASSERT_FALSE(missing.hasValue());
    EXPECT_EQ(missing.error().code, DesktopIntegrationError::Code::missingResource);
    EXPECT_FALSE(QFileInfo::exists(places.mimeAppsList));
}

} // namespace
} // namespace kelmar
