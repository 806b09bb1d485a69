// The real KelmarClipboard program on a private X display, its release host set to the
// fake one: the Settings sheet's Add Tools section refreshes the tools catalog and
// installs a signed standalone application into ~/Applications when its buttons are
// clicked. With KELMAR_SETTINGS_SNAPSHOTS set to a folder the pictures are kept there.
#include "desktop_session.h"
#include "platform/crypto.h"
#include "platform/file_digest.h"
#include "support/fake_release_host.h"
#include "support/signing_fixtures.h"
#include "support/test_bundles.h"
#include "support/zip_writer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>

namespace kelmar {
namespace {

using nlohmann::json;
using testing::ApplicationHome;
using testing::DesktopSession;
using testing::waitUntil;

const QSize sheetSize(740, 540);

class AddToolsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skips rather than fails when no X display is set, and does so before any desktop session
        // is made, because the session is only created further down.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        ASSERT_TRUE(QFileInfo(testing::applicationProgram()).isExecutable()) << "build KelmarClipboard first";
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) << "xdotool is not installed";
        // Created here behind a unique_ptr rather than held as a plain member, so a skipped or
        // failed check above never starts a desktop session; a plain member would be built before
        // SetUp runs.
        session = std::make_unique<DesktopSession>();
        ASSERT_TRUE(session->failure().isEmpty()) << qPrintable(session->failure());
    }

    // A signed "Kelmar Reel Fetcher.app" 2.1 (7), zipped, in the release catalog.
    void publishReelFetcher()
    {
        // The identifier, version and build given here must match applicationID, version and build
        // in the catalog entry below, which describes this same bundle.
        const QString bundle = built.filePath(QStringLiteral("Kelmar Reel Fetcher.app"));
        testing::TestBundleContents contents;
        contents.identifier = QStringLiteral("com.kelmar.reelfetcher");
        contents.version = QStringLiteral("2.1");
        contents.build = QStringLiteral("7");
        contents.executableName = QStringLiteral("ReelFetcher");
        testing::makeTestBundle(bundle, contents);
        testing::signTestBundle(bundle, testing::TestSigningAuthority::shared().signer());
        // The bundle folder is zipped and read back, so fileSize and sha256 in the entry are taken
        // from exactly the bytes the host serves.
        const QString zip = built.filePath(QStringLiteral("reel.zip"));
        testing::writeZip(zip, testing::entriesOfFolder(bundle));
        QFile file(zip);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray archive = file.readAll();
        // downloadURL points at the path served at /tools/reel-fetcher.zip below, so an install
        // fetches this very archive from the fake host.
        const json entry = {{"applicationID", "com.kelmar.reelfetcher"},
                            {"version", "2.1"},
                            {"build", "7"},
                            {"minimumMacOSVersion", "1"},
                            {"architectures", {"arm64", "x86_64", "aarch64"}},
                            {"downloadURL", host.url(QStringLiteral("/tools/reel-fetcher.zip")).toString().toStdString()},
                            {"fileSize", archive.size()},
                            {"sha256", lowerHexText(crypto::sha256(archive)).toStdString()},
                            {"distributionStatus", "published"},
                            {"codeSigning", {{"teamID", "ABCDE12345"}, {"notarized", true}}}};
        const json catalog = {{"schemaVersion", 1}, {"applications", json::array({entry})}};
        // The same host answers all three paths: the release catalog, the archive, and the tools
        // list that Refresh Official Catalog asks for.
        host.serve(QStringLiteral("/modular-releases.json"), QByteArray::fromStdString(catalog.dump()));
        host.serve(QStringLiteral("/tools/reel-fetcher.zip"), archive);
        // An empty tools list is enough here: the test only checks that it was requested and that
        // the program keeps the accepted catalog.
        host.serve(QStringLiteral("/tools.json"), R"({"schemaVersion": 1, "appMinimumVersion": "0", "tools": []})");
    }

    // Clicks down a line of points until the host has seen the path (each click that hits
    // a button starts its work at once).
    bool clickUntilRequested(int x, int fromY, int toY, const QString& path)
    {
        // The step's sign follows the direction, so a scan can run up or down; from 400 to 200 the
        // step is -6 and the clicks fall at 400, 394, ... 202, 34 in all.
        const int step = fromY < toY ? 6 : -6;
        for (int y = fromY; step > 0 ? y <= toY : y >= toY; y += step) {
            session->click(QPoint(x, y));
            // Requested paths only grow, so once the path is seen the check stays true; the short
            // 300 ms wait keeps a click that hit nothing cheap, up to about 10 s for 34 points.
            if (waitUntil([&] { return host.requestedPaths().contains(path); }, 300))
                return true;
        }
        // No point on the line made the host see the path.
        return false;
    }

    // Sends key names through the session to the given window.
    void key(const DesktopSession::Window& window, const QString& keys) const { session->pressKeys(window, keys); }

    std::unique_ptr<DesktopSession> session;
    testing::FakeReleaseHost host;
    // Holds the built bundle and its zip for the test's lifetime.
    QTemporaryDir built;
};

TEST_F(AddToolsEndToEnd, TheSectionRefreshesTheCatalogAndInstallsAStandaloneApplication)
{
    // Published before the program starts, so the catalog and archive are already served when the
    // buttons are clicked.
    publishReelFetcher();
    ApplicationHome home;
    // A completed onboarding means the first window is the history window rather than the guide;
    // the theme and language are pinned so each run shows the same sheet at the fixed click
    // points.
    home.storeBool(QStringLiteral("clipboard.onboarding.completed"), true);
    home.storeString(QStringLiteral("clipboard.theme.mode"), QStringLiteral("Native Light"));
    home.storeString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
    // Points the program's release requests at the fake host.
    home.storeString(QStringLiteral("kelmar.updates.releaseHost"), host.hostSetting());
    QProcess* app = home.start(*session);
    ASSERT_TRUE(home.waitForLaunch(app));
    // The main window is recognised by its known width among the windows of this process.
    ASSERT_TRUE(waitUntil([&] { return session->windowOfWidth(app->processId(), DesktopSession::mainWindowWidth).has_value(); }, 15000));
    ASSERT_TRUE(session->waitUntilStill()); // the first paint and the appearance fade
    const auto window = session->windowOfWidth(app->processId(), DesktopSession::mainWindowWidth);
    ASSERT_TRUE(window);

    // The header's More menu: its first entry opens Settings on "Add Tools".
    const size_t before = session->windowsOf(app->processId()).size();
    // Clicks down a column 34 points in from the frame's right edge, 24 to 96 points below its
    // top, 6 apart (13 clicks at most); any new window of the process counts as the menu having
    // opened.
    bool menu = false;
    for (int y = window->frame.top() + 24; !menu && y < window->frame.top() + 100; y += 6) {
        session->click(QPoint(window->frame.right() - 34, y));
        menu = waitUntil([&] { return session->windowsOf(app->processId()).size() > before; }, 400);
    }
    ASSERT_TRUE(menu) << "the More menu did not open";
    // Down highlights the open menu's first entry and Return chooses it.
    key(*window, QStringLiteral("Down"));
    key(*window, QStringLiteral("Return"));
    // Pictures go to the folder named by the variable, or to the temporary folder when it is
    // unset.
    const QString pictures = qEnvironmentVariableIsEmpty("KELMAR_SETTINGS_SNAPSHOTS") ? QDir::tempPath()
                                                                                      : qEnvironmentVariable("KELMAR_SETTINGS_SNAPSHOTS");
    session->screenshot(pictures + QStringLiteral("/kelmar-add-tools-e2e-open.png"));

    // The sheet lies centred over the window; the section's buttons sit at fixed places in it.
    const QRect sheet(window->frame.center() - QPoint(sheetSize.width() / 2, sheetSize.height() / 2), sheetSize);
    // The Refresh button is searched 288 points from the sheet's left edge, 140 to 260 points
    // below its top.
    ASSERT_TRUE(clickUntilRequested(sheet.left() + 288, sheet.top() + 140, sheet.top() + 260, QStringLiteral("/tools.json")))
        << "Refresh Official Catalog did not reach the release host";
    // The program writes the accepted catalog under the home's .local/share/Kelmar once the reply
    // is taken in.
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(home.path() + QStringLiteral("/.local/share/Kelmar/tools-catalog.json")); },
                          20000))
        << "the accepted catalog was not kept";

    // From the last row up: Reel Fetcher is the third offered application.
    ASSERT_TRUE(clickUntilRequested(sheet.right() - 87, sheet.top() + 400, sheet.top() + 200,
                                    QStringLiteral("/modular-releases.json")))
        << "no install button reached the release host";
    // The install target is the home's Applications folder, named after the bundle.
    const QString installed = home.path() + QStringLiteral("/Applications/Kelmar Reel Fetcher.app");
    // Contents/Info.json appearing shows the bundle has landed in place.
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(installed + QStringLiteral("/Contents/Info.json")); }, 20000));
    EXPECT_TRUE(session->waitUntilStill());
    session->screenshot(pictures + QStringLiteral("/kelmar-add-tools-e2e-installed.png"));
    // Neither the staging folder nor the downloaded archive stays behind.
    QStringList leftOver;
    // Walks the home's tmp folder recursively, hidden entries included; names with the staging or
    // update prefixes count as left over.
    for (QDirIterator items(home.path() + QStringLiteral("/tmp"), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
         items.hasNext();) {
        const QString name = QFileInfo(items.next()).fileName();
        if (name.startsWith(QLatin1String("Kelmar-Standalone-Install-")) || name.startsWith(QLatin1String("Kelmar-Update-")))
            leftOver.append(name);
    }
    EXPECT_TRUE(leftOver.isEmpty()) << leftOver.join(u' ').toStdString();
    // Applications holds the one installed bundle and nothing else, such as a partial copy.
    EXPECT_EQ(QDir(home.path() + QStringLiteral("/Applications")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Kelmar Reel Fetcher.app"});
    // The install leaves the program running.
    EXPECT_NE(app->state(), QProcess::NotRunning);
    app->terminate();
    app->waitForFinished(5000);
}

} // namespace
} // namespace kelmar
