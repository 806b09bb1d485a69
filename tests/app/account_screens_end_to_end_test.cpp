// The real KelmarClipboard program on a private X display, its account talking to a fake
// vendor server and a fake identity service on 127.0.0.1 (TLS from the test authority)
// and keeping its token in a private GNOME Keyring: Settings → Kelmar Account signed out,
// while an e-mail sign-in is under way, and signed in. The fakes run in this process, so
// while the test does not turn its event loop the sign-in waits for its answer and the
// busy screen stays up long enough to be seen. The Google Drive backup options, connected
// to a fake Google server through a refresh token in the keyring, go through a listing
// under way, no backups, a failed listing and a dated backup of 5,000 items, opened.
// With KELMAR_ACCOUNT_SNAPSHOTS set to a
// folder, every state is also pictured there in a curated theme, the dark desktop look
// and Arabic.
#include "desktop_session.h"

#include "drive/clipboard_google_drive_sync.h"
#include "drive/google_drive_settings.h"
#include "history/cloud_clipboard_archive.h"
#include "history/cloud_clipboard_archive_files.h"
#include "support/fake_google_server.h"
#include "support/fake_identity_server.h"
#include "support/fake_vendor_server.h"
#include "support/secret_service_session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace kelmar {
namespace {

using testing::ApplicationHome;
using testing::DesktopSession;
using testing::FakeGoogleServer;
using testing::FakeIdentityServer;
using testing::FakeVendorServer;
using testing::SecretServiceSession;
using testing::waitUntil;

// Points of the Settings sheet, from the history window's leading edge and top (the sheet
// sits centred over it, so right to left they mirror).
constexpr QPoint emailField(688, 299);
constexpr QPoint passwordField(672, 336);
constexpr QPoint scrollBar(958, 360);
// The "Google Drive backup options" toggle with the account section scrolled to its end.
constexpr QPoint backupOptionsToggle(555, 568);
// "Refresh Backups" with the opened backup options scrolled to their end.
constexpr QPoint refreshBackupsButton(870, 464);
// "View Items" of the only backup listed, scrolled to the end.
constexpr QPoint viewItemsButton(838, 547);
const QString signInPath = QStringLiteral("/api/fetcher/email-signin");
// How long a step may take on a loaded machine before the test gives up on it; each wait
// ends as soon as what it waits for shows.
constexpr int patience = 60'000;
const QString refreshToken = QStringLiteral("refresh-end-to-end");

// A dated backup of `count` text items.
QByteArray datedBackup(int count)
{
    CloudClipboardArchive archive;
    for (int i = 0; i < count; ++i) {
        CloudClipboardRecord record;
        record.id = QUuid::createUuid();
        record.createdAt = Timestamp::fromUnixSeconds(1735689600.0 + i * 60.0);
        record.preview = QStringLiteral("Backed-up note %1").arg(i);
        record.payload = record.preview.toUtf8();
        archive.records.push_back(std::move(record));
    }
    return archive.encoded();
}

// The looks the snapshots are taken in: a curated theme, the dark desktop look, Arabic.
const std::pair<QString, std::pair<QString, QString>> accountScreenLooks[] = {
    {QStringLiteral("curated"), {QStringLiteral("Curated"), QStringLiteral("en")}},
    {QStringLiteral("native-dark"), {QStringLiteral("Native Dark"), QStringLiteral("en")}},
    {QStringLiteral("arabic"), {QStringLiteral("Curated"), QStringLiteral("ar")}},
};

class AccountScreensEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        ASSERT_TRUE(QFileInfo(testing::applicationProgram()).isExecutable()) << "build KelmarClipboard first";
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) << "xdotool is not installed";
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("secret-tool")).isEmpty()) << "secret-tool is not installed";
        keyring = std::make_unique<SecretServiceSession>();
        if (!keyring->isRunning())
            GTEST_SKIP() << qPrintable(keyring->failure());
        session = std::make_unique<DesktopSession>();
        ASSERT_TRUE(session->failure().isEmpty()) << qPrintable(session->failure());
        vendor.answer(signInPath, 200,
                      FakeVendorServer::authReply(QString(64, QLatin1Char('a')), QStringLiteral("u1"),
                                                  QStringLiteral("Ada Lovelace"), QStringLiteral("ada@example.com")));
    }

    // Connects the program's Drive backup to the fake Google server: its endpoints and
    // client in the defaults, a refresh token the server accepts in the keyring.
    bool connectDrive(ApplicationHome& home)
    {
        google->acceptRefreshToken(refreshToken, QStringLiteral("access-end-to-end"));
        google->setAccountEmail(QStringLiteral("ada@example.com"), QStringLiteral("73400320"));
        home.storeString(Settings::key(Settings::googleOAuthClientID), FakeGoogleServer::clientID);
        home.storeString(Settings::key(Settings::googleAuthorizationEndpoint), google->authorizationEndpoint().toString());
        home.storeString(Settings::key(Settings::googleTokenEndpoint), google->tokenEndpoint().toString());
        home.storeString(Settings::key(Settings::googleDriveBaseURL), google->origin().toString());
        home.storeBool(Settings::key(Settings::autoSync), false);
        // Stored by secret-tool on the keyring's bus: a process of its own finds the bus of
        // this test's keyring, where this process's libsecret would keep an earlier one.
        QProcess store;
        store.start(QStringLiteral("secret-tool"),
                    {QStringLiteral("store"), QStringLiteral("--label=Google Drive"), QStringLiteral("service"),
                     ClipboardDriveConnection::keychainService, QStringLiteral("account"),
                     ClipboardDriveConnection::keychainAccount});
        store.write(refreshToken.toUtf8());
        store.closeWriteChannel();
        return store.waitForFinished(10000) && store.exitStatus() == QProcess::NormalExit && store.exitCode() == 0;
    }

    // Clicks a point given from the window's leading edge (mirrored right to left).
    void clickAt(const DesktopSession::Window& window, bool rightToLeft, int fromLeading, int fromTop) const
    {
        const int x = rightToLeft ? window.frame.right() - fromLeading : window.frame.left() + fromLeading;
        session->click(QPoint(x, window.frame.top() + fromTop));
    }

    // Starts the program in the given look and opens Settings on Kelmar Account.
    std::optional<DesktopSession::Window> openAccount(ApplicationHome& home, const QString& mode, const QString& language)
    {
        home.storeBool(QStringLiteral("clipboard.onboarding.completed"), true);
        home.storeString(QStringLiteral("clipboard.theme.mode"), mode);
        home.storeString(QStringLiteral("clipboard.theme.curated"), QStringLiteral("Linear Midnight"));
        home.storeString(QStringLiteral("clipboard.language"), language);
        home.storeString(QStringLiteral("clipboard.account.vendorOrigin"), vendor.origin().toString());
        home.storeString(QStringLiteral("clipboard.account.identityOrigin"), identity.origin().toString());
        app = home.start(*session);
        if (!home.waitForLaunch(app))
            return std::nullopt;
        if (!waitUntil([&] { return session->windowOfWidth(app->processId(), DesktopSession::mainWindowWidth).has_value(); }, patience))
            return std::nullopt;
        if (!session->waitUntilStill(patience)) // the first paint and the appearance fade
            return std::nullopt;
        const auto window = session->windowOfWidth(app->processId(), DesktopSession::mainWindowWidth);
        // Settings by its shortcut, then the section after General, the account; each step
        // waits until the program's answer shows (the More menu's way there is the
        // Settings sheet test's).
        if (!window || !session->pressKeysAndWaitForAnswer(*window, QStringLiteral("ctrl+comma")))
            return std::nullopt;
        key(*window, QStringLiteral("Home")); // General, where a first opening is already
        if (!session->pressKeysAndWaitForAnswer(*window, QStringLiteral("Down")))
            return std::nullopt;
        return window;
    }

    void key(const DesktopSession::Window& window, const QString& keys) const { session->pressKeys(window, keys); }

    void type(const QString& text) const
    {
        session->run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
    }

    // Types the e-mail and password into the sign-in form and presses Return, then waits
    // until the busy state shows, without turning this process's event loop, so the fake
    // vendor server does not answer yet.
    void startSignIn(const DesktopSession::Window& window, bool rightToLeft) const
    {
        clickAt(window, rightToLeft, emailField.x(), emailField.y());
        type(QStringLiteral("ada@example.com"));
        clickAt(window, rightToLeft, passwordField.x(), passwordField.y());
        type(QStringLiteral("correct horse battery"));
        EXPECT_TRUE(session->waitUntilStill(patience)) << "the typing did not come to rest";
        const QImage typed = session->picture();
        session->run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        EXPECT_TRUE(session->waitUntilChangedFrom(typed, false, patience)) << "the sign-in showed no busy state";
    }

    // The signed-in user as the program wrote it down.
    QByteArray identityFile(const ApplicationHome& home) const
    {
        QFile file(home.path() + QStringLiteral("/.local/share/Kelmar Clipboard History/Kelmar Account/identity-v1.json"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Clicks at a point and waits for the program's whole answer: the pointer rests there
    // first, so its hover is not taken for the answer; then the screen must change from
    // how it was and come to rest. Rest alone can come before a loaded program has begun
    // to answer, and the next click would then land on a layout about to move.
    bool clickAndWaitForAnswer(const DesktopSession::Window& window, bool rightToLeft, QPoint point) const
    {
        const int x = rightToLeft ? window.frame.right() - point.x() : window.frame.left() + point.x();
        session->movePointer(QPoint(x, window.frame.top() + point.y()));
        if (!session->waitUntilStill(patience))
            return false;
        const QImage before = session->picture();
        session->run(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
        return !before.isNull() && session->waitUntilChangedFrom(before, true, patience) && session->waitUntilStill(patience);
    }

    // Turns the mouse wheel over the section's scroll bar (positive: down); over the
    // content it could land on a picker and change its choice.
    void scroll(const DesktopSession::Window& window, bool rightToLeft, int steps) const
    {
        const int x = rightToLeft ? window.frame.right() - scrollBar.x() : window.frame.left() + scrollBar.x();
        session->movePointer(QPoint(x, window.frame.top() + scrollBar.y()));
        for (int i = 0; i < std::abs(steps); ++i)
            session->run(QStringLiteral("xdotool"), {QStringLiteral("click"), steps > 0 ? QStringLiteral("5") : QStringLiteral("4")});
        EXPECT_TRUE(session->waitUntilStill(patience)) << "the section did not come to rest after scrolling";
    }

    void walkBackupScreens(const QString& base, const QString& mode, const QString& language);

    std::unique_ptr<SecretServiceSession> keyring;
    FakeVendorServer vendor;
    FakeIdentityServer identity{QStringLiteral("end-to-end-key")};
    std::unique_ptr<FakeGoogleServer> google;
    std::unique_ptr<DesktopSession> session;
    QProcess* app = nullptr;
};

TEST_F(AccountScreensEndToEnd, SignsInFromTheAccountSection)
{
    ApplicationHome home;
    const auto window = openAccount(home, QStringLiteral("Native Light"), QStringLiteral("en"));
    ASSERT_TRUE(window) << "Settings did not open";
    const QString folder = QDir::tempPath();
    const QImage signedOut = session->picture(folder + QStringLiteral("/kelmar-account-e2e-signed-out.png"));
    startSignIn(*window, false);
    const QImage busy = session->picture(folder + QStringLiteral("/kelmar-account-e2e-busy.png"));
    ASSERT_TRUE(waitUntil([&] { return !vendor.requestsTo(signInPath).isEmpty(); }, patience)) << "no sign-in reached the server";
    // Signed in, then shown so: the busy state gives way and the screen comes to rest.
    ASSERT_TRUE(waitUntil([&] { return identityFile(home).contains("\"u1\""); }, patience)) << "the sign-in did not end signed in";
    ASSERT_TRUE(session->waitUntilChangedFrom(busy, true, patience)) << "the busy state did not give way";
    ASSERT_TRUE(session->waitUntilStill(patience)) << "the answer did not come to rest";
    const QImage signedIn = session->picture(folder + QStringLiteral("/kelmar-account-e2e-signed-in.png"));
    EXPECT_NE(signedOut, busy);
    EXPECT_NE(busy, signedIn);
    EXPECT_NE(signedOut, signedIn);
    EXPECT_NE(app->state(), QProcess::NotRunning);
    app->terminate();
    app->waitForFinished(5000);
}

// The main interface coming on screen restores the account and then asks Drive for the
// connected account's address, once the stored connection has been read.
TEST_F(AccountScreensEndToEnd, TheMainInterfaceLoadsTheDriveAddressWhenItAppears)
{
    google = std::make_unique<FakeGoogleServer>();
    ApplicationHome home;
    ASSERT_TRUE(connectDrive(home)) << "the refresh token could not be stored";
    home.storeBool(QStringLiteral("clipboard.onboarding.completed"), true);
    app = home.start(*session);
    ASSERT_TRUE(home.waitForLaunch(app));
    const auto asksForTheAddress = [&] {
        const auto requests = google->requests();
        return std::any_of(requests.begin(), requests.end(),
                           [](const FakeGoogleServer::Request& request) { return request.path == QLatin1String("/drive/v3/about"); });
    };
    EXPECT_TRUE(waitUntil(asksForTheAddress, patience)) << "the Drive address was not asked for";
    EXPECT_TRUE(google->problems().isEmpty()) << qPrintable(google->problems().join(QLatin1Char('\n')));
    app->terminate();
    app->waitForFinished(5000);
}

TEST_F(AccountScreensEndToEnd, Snapshots)
{
    const QByteArray folder = qgetenv("KELMAR_ACCOUNT_SNAPSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "KELMAR_ACCOUNT_SNAPSHOTS is not set";
    QDir().mkpath(QString::fromLocal8Bit(folder));
    for (const auto& [name, look] : accountScreenLooks) {
        // A fresh keyring for each look, so no look starts signed in.
        keyring.reset();
        keyring = std::make_unique<SecretServiceSession>();
        ASSERT_TRUE(keyring->isRunning()) << qPrintable(keyring->failure());
        ApplicationHome home;
        const auto window = openAccount(home, look.first, look.second);
        ASSERT_TRUE(window) << "Settings did not open";
        const QString base = QStringLiteral("%1/account-%2-").arg(QString::fromLocal8Bit(folder), name);
        session->screenshot(base + QStringLiteral("signed-out.png"));
        const auto before = vendor.requestsTo(signInPath).size();
        startSignIn(*window, look.second == QLatin1String("ar"));
        session->screenshot(base + QStringLiteral("busy.png"));
        EXPECT_TRUE(waitUntil([&] { return vendor.requestsTo(signInPath).size() > before; }, patience));
        EXPECT_TRUE(waitUntil([&] { return identityFile(home).contains("\"u1\""); }, patience));
        EXPECT_TRUE(session->waitUntilStill(patience));
        session->screenshot(base + QStringLiteral("signed-in.png"));
        app->terminate();
        app->waitForFinished(5000);
    }
}

// Opens the backup screen and walks it through its states: the listing under way, no
// backups, a failed listing, and a dated backup of 5,000 items.
void AccountScreensEndToEnd::walkBackupScreens(const QString& base, const QString& mode, const QString& language)
{
    // A fresh server for each walk, so each starts without backups.
    google = std::make_unique<FakeGoogleServer>();
    ApplicationHome home;
    ASSERT_TRUE(connectDrive(home)) << "the refresh token could not be stored";
    const bool rightToLeft = language == QLatin1String("ar");
    const auto window = openAccount(home, mode, language);
    ASSERT_TRUE(window) << "Settings did not open";
    ASSERT_TRUE(session->waitUntilStill(patience)); // the stored connection is checked
    scroll(*window, rightToLeft, 12);
    ASSERT_TRUE(clickAndWaitForAnswer(*window, rightToLeft, backupOptionsToggle)) << "the backup options did not open";
    scroll(*window, rightToLeft, 30);
    session->picture(base + QStringLiteral("connected.png"));

    // While this process does not turn its event loop, the listing waits for the server.
    // The pointer rests on the button first, so its hover is not taken for the answer.
    const auto listings = google->requests().size();
    const int refreshX = rightToLeft ? window->frame.right() - refreshBackupsButton.x()
                                     : window->frame.left() + refreshBackupsButton.x();
    session->movePointer(QPoint(refreshX, window->frame.top() + refreshBackupsButton.y()));
    EXPECT_TRUE(session->waitUntilStill(patience));
    const QImage pointedAt = session->picture();
    session->run(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(session->waitUntilChangedFrom(pointedAt, false, patience)) << "the listing showed no busy state";
    const QImage loading = session->picture(base + QStringLiteral("loading.png"));
    EXPECT_TRUE(waitUntil([&] { return google->requests().size() > listings; }, patience)) << "no listing reached the server";
    EXPECT_TRUE(session->waitUntilChangedFrom(loading, true, patience)) << "the busy state did not give way";
    EXPECT_TRUE(session->waitUntilStill(patience));
    const QImage empty = session->picture(base + QStringLiteral("empty.png"));
    EXPECT_NE(loading, empty);

    google->failNextDriveRequest(500, R"({"error":{"code":500,"message":"Backend Error"}})");
    const auto beforeFailure = google->requests().size();
    EXPECT_TRUE(clickAndWaitForAnswer(*window, rightToLeft, refreshBackupsButton)) << "the failed listing did not show";
    EXPECT_GT(google->requests().size(), beforeFailure) << "no listing reached the server";
    const QImage failed = session->picture(base + QStringLiteral("error.png"));
    EXPECT_NE(empty, failed);

    google->addFile(QStringLiteral("Kelmar Clipboard Snapshot 2025-03-01T10:00:00Z 1A2B3C4D.json"),
                   {{QString::fromUtf8(CloudClipboardArchiveFiles::archiveMarkerKey), QStringLiteral("1")}}, datedBackup(5000));
    scroll(*window, rightToLeft, 30); // the error's text moved the button
    const auto beforeListing = google->requests().size();
    EXPECT_TRUE(clickAndWaitForAnswer(*window, rightToLeft, refreshBackupsButton)) << "the listing did not show";
    EXPECT_GT(google->requests().size(), beforeListing) << "no listing reached the server";
    scroll(*window, rightToLeft, 30);
    const QImage listed = session->picture(base + QStringLiteral("listed.png"));
    EXPECT_NE(failed, listed);
    // The backup's items open below its row.
    const auto beforeOpening = google->requests().size();
    EXPECT_TRUE(clickAndWaitForAnswer(*window, rightToLeft, viewItemsButton)) << "the backup's items did not show";
    EXPECT_GT(google->requests().size(), beforeOpening) << "the backup was not fetched";
    scroll(*window, rightToLeft, 6);
    const QImage opened = session->picture(base + QStringLiteral("5000-items.png"));
    EXPECT_NE(listed, opened);
    EXPECT_TRUE(google->problems().isEmpty()) << qPrintable(google->problems().join(QLatin1Char('\n')));
    EXPECT_NE(app->state(), QProcess::NotRunning);
    app->terminate();
    app->waitForFinished(5000);
}

TEST_F(AccountScreensEndToEnd, BackupScreensReachEachState)
{
    walkBackupScreens(QDir::tempPath() + QStringLiteral("/kelmar-backup-e2e-"), QStringLiteral("Native Light"),
                      QStringLiteral("en"));
}

TEST_F(AccountScreensEndToEnd, BackupSnapshots)
{
    const QByteArray folder = qgetenv("KELMAR_ACCOUNT_SNAPSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "KELMAR_ACCOUNT_SNAPSHOTS is not set";
    QDir().mkpath(QString::fromLocal8Bit(folder));
    for (const auto& [name, look] : accountScreenLooks) {
        walkBackupScreens(QStringLiteral("%1/backup-%2-").arg(QString::fromLocal8Bit(folder), name), look.first, look.second);
        if (HasFatalFailure())
            return;
    }
}

} // namespace
} // namespace kelmar
