// The application folder the build assembles: its layout, its development signature, and
// the real program started from it on a private X display, reached through the desktop's
// own URL handling (xdg-utils) the way a browser's sign-in callback reaches it.
#include "desktop_session.h"
#include "platform/app_bundle.h"
#include "platform/durable_tree_copy.h"
#include "platform/main_bundle.h"
#include "support/qstring_printer.h"
#include "support/signing_fixtures.h"
#include "support/test_bundles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::ApplicationHome;
using testing::DesktopSession;
using testing::waitUntil;

// Path of the application folder the build assembled.
QString bundle() { return testing::applicationBundle(); }
// Root certificate of the development signing identity, kept in the build's signing folder;
// verifications below trust it.
QString developmentRoot() { return QStringLiteral(KELMAR_DEVELOPMENT_SIGNING_DIR "/root.pem"); }
// The kelmar-sign tool from the build tree, run with verify to check a bundle's signature.
QString signTool() { return testing::builtProgram(u"tools/kelmar-sign/kelmar-sign"_s); }

// Returns the permission bits including setuid, setgid and sticky (st_mode & 07777), or -1 when
// stat fails, so a missing path never equals an expected mode; a private folder gives 0700.
int modeOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Opens the bundle and matches its identifier and versions against the values the build passed in
// as macros.
TEST(ApplicationBundle, TheBuildAssemblesTheFolderWithItsLayout)
{
    const auto opened = AppBundle::open(bundle());
    // No value means there is no assembled bundle at the path.
    ASSERT_TRUE(opened.has_value()) << "build the kelmar_bundle target first";
    EXPECT_EQ(opened->identifier(), u"com.kelmar.clipboard"_s);
    EXPECT_EQ(opened->shortVersion(), QStringLiteral(KELMAR_SHORT_VERSION));
    EXPECT_EQ(opened->version(), QStringLiteral(KELMAR_BUILD_NUMBER));
    EXPECT_EQ(opened->executablePath(), testing::applicationProgram());
    // The update installer ships as its own executable under Contents/Helpers.
    EXPECT_TRUE(QFileInfo(bundle() + "/Contents/Helpers/KelmarUpdateInstaller/KelmarUpdateInstaller").isExecutable());
    for (const char* resource : {"ClipboardLocalizationAudit.json", "ClipboardArtwork.svg", "com.kelmar.clipboard.desktop",
                                 "com.kelmar.clipboard.svg",
                                 "lproj/de.lproj/Localizable.strings", "lproj/ar.lproj/Localizable.strings",
                                 "icons/clipboard.fill.svg"})
        EXPECT_TRUE(QFileInfo(bundle() + "/Contents/Resources/" + QLatin1String(resource)).isFile()) << resource;

    // The program knows its bundle; the loose program of the build does not guess one.
    const auto main = MainBundle::containing(testing::applicationProgram());
    // The program started from the bundle finds the folder that holds it.
    ASSERT_TRUE(main.has_value());
    EXPECT_EQ(main->path(), bundle());
    // The description fills "version %1 (build %2)" with the short version and the build number.
    EXPECT_EQ(MainBundle::versionDescription(main), u"version %1 (build %2)"_s.arg(KELMAR_SHORT_VERSION, KELMAR_BUILD_NUMBER));
    // The loose KelmarClipboard in the build tree lies in no application folder, so no bundle is
    // found and the description says so.
    const auto loose = MainBundle::containing(testing::builtProgram(u"app/KelmarClipboard"_s));
    EXPECT_FALSE(loose.has_value());
    EXPECT_TRUE(MainBundle::versionDescription(loose).startsWith(u"not running from an application folder"_s));
}

TEST(ApplicationBundle, TheDevelopmentSignatureHoldsUntilOneByteChanges)
{
    // The identity stays in the build folder, private, and never inside the bundle.
    EXPECT_EQ(modeOf(QStringLiteral(KELMAR_DEVELOPMENT_SIGNING_DIR)), 0700);
    // The key file is readable by its owner only.
    EXPECT_EQ(modeOf(QStringLiteral(KELMAR_DEVELOPMENT_SIGNING_DIR "/key.pem")), 0600);
    EXPECT_FALSE(QFileInfo::exists(bundle() + "/Contents/key.pem"));

    // Runs kelmar-sign verify against the given root and returns its exit code and both outputs.
    const auto verify = [](const QString& root, const QString& path) {
        return testing::runProgram(signTool(), {u"verify"_s, u"--root"_s, root, path});
    };
    const auto built = verify(developmentRoot(), bundle());
    EXPECT_EQ(built.exitCode, 0) << built.standardError.constData();
    // Exit code 0 alone is not taken as success; the tool must also report the signature valid and
    // trusted.
    EXPECT_TRUE(built.standardOutput.contains("valid and trusted"));
    // Nobody else's root vouches for it.
    const QString otherRoot = testing::TestSigningAuthority::shared().trustedRootPath();
    // Exit code 1 marks a signature that does not chain to the given root.
    EXPECT_EQ(verify(otherRoot, bundle()).exitCode, 1);

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString copy = folder.path() + "/Kelmar Clipboard.app";
    // The copy verifies too, so the signature holds when the folder is moved.
    ASSERT_TRUE(copyTreeDurably(bundle(), copy).hasValue());
    ASSERT_EQ(verify(developmentRoot(), copy).exitCode, 0);

    QFile resource(copy + "/Contents/Resources/ClipboardLocalizationAudit.json");
    ASSERT_TRUE(resource.open(QIODevice::ReadWrite));
    QByteArray bytes = resource.readAll();
    ASSERT_FALSE(bytes.isEmpty());
    // Flips the lowest bit of the middle byte: a 1000-byte file has byte 500 changed, and the size
    // stays the same.
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x01);
    // readAll left the position at the end; writing back the same number of bytes from the start
    // overwrites the file in place without truncating it.
    ASSERT_TRUE(resource.seek(0));
    ASSERT_EQ(resource.write(bytes), bytes.size());
    resource.close();
    const auto changed = verify(developmentRoot(), copy);
    // One changed byte is enough for the check to fail with exit code 1 and an error message.
    EXPECT_EQ(changed.exitCode, 1);
    EXPECT_FALSE(changed.standardError.isEmpty());
}

TEST(ApplicationBundle, InstallCopiesTheFolderAndNeverReplacesOne)
{
    // The Applications folder does not exist yet; the first install still succeeds.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString applications = home.path() + "/Applications";
    const QString installTool = testing::builtProgram(u"tools/kelmar-install/kelmar-install"_s);
    // Arguments are the source folder and the destination folder.
    const auto install = [&](const QString& source) { return testing::runProgram(installTool, {source, applications}); };

    const auto first = install(bundle());
    ASSERT_EQ(first.exitCode, 0) << first.standardError.constData();
    const QString installed = applications + "/Kelmar Clipboard.app";
    // The installed copy carries a signature that still verifies against the development root.
    const auto verified = testing::runProgram(signTool(), {u"verify"_s, u"--root"_s, developmentRoot(), installed});
    EXPECT_EQ(verified.exitCode, 0) << verified.standardError.constData();
    EXPECT_EQ(QDir(applications).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{u"Kelmar Clipboard.app"_s});

    // A second install leaves the first copy as it was.
    QFile marker(installed + "/Contents/Resources/marker");
    // An empty marker inside the installed copy; if it survives, the second install did not
    // replace the folder.
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    const auto second = install(bundle());
    // Refused with exit code 1 and an "already exists" message, while Applications still holds
    // exactly one entry.
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_TRUE(second.standardError.contains("already exists"));
    EXPECT_TRUE(marker.exists());
    EXPECT_EQ(QDir(applications).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);

    // Only application folders are installed.
    EXPECT_EQ(install(home.path()).exitCode, 1);
}

TEST(ApplicationBundle, MakeRunStartsTheProgramInsideTheBundle)
{
    // The test depends on make, and skips when it is not installed.
    if (QStandardPaths::findExecutable(u"make"_s).isEmpty())
        GTEST_SKIP() << "make is not installed";
    // A dry run prints the recipe without building or starting anything.
    const auto run = testing::runProgram(u"make"_s, {u"-n"_s, u"-C"_s, QStringLiteral(KELMAR_SOURCE_DIR), u"run"_s,
                                                     QStringLiteral("BUILD_DIR=" KELMAR_BINARY_DIR)});
    // With -n, make only prints the run recipe, using this build folder as BUILD_DIR.
    ASSERT_EQ(run.exitCode, 0) << run.standardError.constData();
    // The recipe names the program inside the bundle, not the loose build program.
    EXPECT_TRUE(run.standardOutput.contains(QFile::encodeName(testing::applicationProgram())))
        << run.standardOutput.constData();
}

// Processes of the application program that serve one test home (by its runtime folder).
int instancesServing(const ApplicationHome& home)
{
    // The exact environment entry that ties a process to this home, such as
    // "XDG_RUNTIME_DIR=/tmp/abc/run".
    const QByteArray runtime = "XDG_RUNTIME_DIR=" + QFile::encodeName(home.path()) + "/run";
    int count = 0;
    for (const pid_t pid : testing::processesRunningFrom(bundle())) {
        QFile environ(u"/proc/%1/environ"_s.arg(pid));
        // Entries in /proc/<pid>/environ are NUL-separated, so the whole entry is matched exactly;
        // a process whose environ cannot be read is not counted.
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(runtime))
            ++count;
    }
    return count;
}

class ApplicationBundleDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.failure().isEmpty()) << qPrintable(session.failure());
        // gio is required because xdg-open, with GNOME as the desktop, hands URLs to it.
        for (const char* tool : {"xdg-mime", "xdg-open", "gio"})
            ASSERT_FALSE(QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                << tool << " is not installed (scripts/install-deps installs it)";
    }

    // Runs a desktop tool in the application's home and returns what it printed.
    QString runInHome(const QString& tool, const QStringList& arguments, const QString& desktop = {}) const
    {
        // Every tool runs with the home's environment, so it reads and writes that home's
        // mimeapps.list and desktop entries.
        QProcess process;
        QProcessEnvironment environment = home.environment(session);
        // With no desktop named, xdg-utils take their generic path; naming one, such as GNOME,
        // selects that desktop's launcher.
        if (desktop.isEmpty())
            environment.remove(u"XDG_CURRENT_DESKTOP"_s);
        else
            environment.insert(u"XDG_CURRENT_DESKTOP"_s, desktop);
        process.setProcessEnvironment(environment);
        process.start(tool, arguments);
        EXPECT_TRUE(process.waitForFinished(20000)) << qPrintable(tool);
        // Any tool failure is reported with its standard error, and the trimmed standard output is
        // returned for comparison.
        EXPECT_EQ(process.exitCode(), 0) << qPrintable(tool) << process.readAllStandardError().constData();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    DesktopSession session;
    ApplicationHome home;
};

TEST_F(ApplicationBundleDesktop, TheBrowserCallbackReachesTheRunningInstance)
{
    QProcess app;
    // The home's environment gives the instance this home's runtime folder, which instancesServing
    // uses to find it.
    app.setProcessEnvironment(home.environment(session));
    app.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray log;
    QObject::connect(&app, &QProcess::readyRead, [&] { log += app.readAll(); });
    app.start(testing::applicationProgram(), {testing::backgroundLaunchArgument});
    ASSERT_TRUE(home.waitForLaunch(&app)) << log.constData();
    // The running program is the one inside the bundle.
    EXPECT_EQ(QFileInfo(u"/proc/%1/exe"_s.arg(app.processId())).canonicalFilePath(),
              QFileInfo(testing::applicationProgram()).canonicalFilePath());

    // The registration runs beside the start; the entry names the program in the folder.
    const QString mimeApps = home.path() + "/.config/mimeapps.list";
    // mimeapps.list appears once the program has registered itself as the URL handler.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(mimeApps); }, 10000)) << log.constData();
    QFile entry(home.path() + "/.local/share/applications/com.kelmar.clipboard.desktop");
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    // The entry quotes the program's path inside the folder and passes the URL as %u.
    EXPECT_TRUE(entry.readAll().contains("Exec=\"" + QFile::encodeName(testing::applicationProgram()) + "\" %u\n"));
    EXPECT_TRUE(QFile::exists(home.path() + "/.local/share/icons/hicolor/scalable/apps/com.kelmar.clipboard.svg"));

    // The desktop now names the program's entry as the handler for kelmar-clipboard URLs.
    EXPECT_EQ(runInHome(u"xdg-mime"_s, {u"query"_s, u"default"_s, u"x-scheme-handler/kelmar-clipboard"_s}),
              u"com.kelmar.clipboard.desktop"_s);

    // xdg-open hands the URL to the desktop's launcher (GIO here), which starts a second
    // KelmarClipboard from the entry; that one forwards the URL and ends.
    runInHome(u"xdg-open"_s, {u"kelmar-clipboard://auth-callback?x=1"_s}, u"GNOME"_s);
    // The running instance logs the callback's arrival, even though a second start received it.
    EXPECT_TRUE(waitUntil([&] { return log.contains("Received a sign-in callback URL."); }, 15000)) << log.constData();
    // The count returns to one once the second start has forwarded the URL and ended.
    EXPECT_TRUE(waitUntil([&] { return instancesServing(home) == 1; }, 10000)) << instancesServing(home);
    EXPECT_EQ(app.state(), QProcess::Running);
    // The callback's codes never reach the log.
    EXPECT_FALSE(log.contains("x=1"));

    // The instance started here is ended so it does not outlive the test's home.
    app.terminate();
    EXPECT_TRUE(app.waitForFinished(10000));
}

} // namespace
} // namespace kelmar
