#include "app/clipboard_app_delegate.h"

#include "app/clipboard_activation_policy.h"
#include "app/clipboard_history_panel.h"
#include "app/clipboard_panel_geometry.h"
#include "app/clipboard_status_item.h"
#include "app/kelmar_clipboard_app.h"
#include "history/clipboard_folder_dialog.h"
#include "history/clipboard_photo_access.h"
#include "widgets/clipboard_file_folder_dialog.h"
#include "support/wait_until.h"
#include "history/clipboard_model.h"
#include "history/clipboard_shared_model.h"
#include "platform/file_lock.h"
#include "platform/update_exchange.h"
#include "platform/user_defaults.h"
#include "support/captured_log.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFileDialog>
#include <QScopeGuard>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <future>
#include <mutex>

namespace kelmar {
namespace {

using Policy = ClipboardActivationPolicy::Policy;
using Reason = ClipboardAppDelegate::TerminationReason;
using Reply = ClipboardAppDelegate::TerminateReply;

const QString delegateIntentionalQuitKey = QString::fromLatin1(Settings::intentionalQuit.name);

class ClipboardAppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClipboardAppDelegate::completeQuitRequested = false;
        ClipboardAppDelegate::menuOnlyLaunch = false;
        ClipboardAppDelegate::sessionSaveWasRequested = false;
        ClipboardAppDelegate::toldWhyNoTray = false;
        // A desktop with a tray, unless a test says otherwise (offscreen has none).
        ClipboardAppDelegate::trayIsAvailable = [this] { return trayShown; };
        ClipboardActivationPolicy::set(Policy::regular);
    }

    void TearDown() override
    {
        ClipboardAppDelegate::sessionSaveWasRequested = false;
        ClipboardAppDelegate::trayIsAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
        if (QWidget* notice = ClipboardAppDelegate::noTrayNotice())
            delete notice;
        delegate.reset();
        for (ClipboardMainWindow* window : ClipboardMainWindow::all())
            delete window;
        QCoreApplication::processEvents();
        // Windows the delegate let go of later (its panels) go now, not into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A delegate whose later-subsystem services record what they are asked.
    ClipboardAppDelegate& launch(QStringList arguments = {})
    {
        if (delegate) {
            // A test that launches again: the windows of the one before go first.
            delegate.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        delegate = std::make_unique<ClipboardAppDelegate>(recordingServices(), ClipboardLaunchOptions::parse(arguments));
        delegate->applicationWillFinishLaunching();
        delegate->applicationDidFinishLaunching();
        return *delegate;
    }

    // Later-subsystem services that record what they are asked.
    ClipboardAppServices recordingServices()
    {
        ClipboardAppServices services;
        services.applyLaunchPreferences = [this] { ++launchPreferenceCalls; };
        services.checkForAppUpdateIfDue = [this]() -> QCoro::Task<void> {
            ++updateChecks;
            co_return;
        };
        services.receiveAccountCallback = [this](QString url) -> QCoro::Task<void> {
            receivedURLs.append(url);
            co_return;
        };
        // The pending sign-in's callback is the one with this state.
        services.isPendingAccountCallback = [](const QString& url) { return url.contains(QStringLiteral("state=pending")); };
        return services;
    }

    static QList<ClipboardMainWindow*> visibleMainWindows()
    {
        QList<ClipboardMainWindow*> visible;
        for (ClipboardMainWindow* window : ClipboardMainWindow::all())
            if (window->isVisible())
                visible.append(window);
        return visible;
    }

    std::unique_ptr<ClipboardAppDelegate> delegate;
    bool trayShown = true;
    int launchPreferenceCalls = 0;
    int updateChecks = 0;
    QStringList receivedURLs;
};

TEST_F(ClipboardAppDelegateTest, LaunchPreparesTheSettingsTheServicesAndTheTrayPanel)
{
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setBool(delegateIntentionalQuitKey, true); // left by the last complete quit
    ClipboardAppDelegate& d = launch();

    EXPECT_EQ(defaults.boolValue(delegateIntentionalQuitKey), std::optional<bool>(false));
    EXPECT_EQ(defaults.boolValue(QStringLiteral("clipboard.showInDock")), std::optional<bool>(true));
    EXPECT_EQ(launchPreferenceCalls, 1);
    EXPECT_EQ(updateChecks, 1);
    EXPECT_EQ(ClipboardActivationPolicy::current(), Policy::regular);
    EXPECT_FALSE(ClipboardAppDelegate::menuOnlyLaunch);

    ASSERT_TRUE(d.statusItem());
    ASSERT_TRUE(d.popover());
    // The panel is sized at launch for the main screen and stays hidden; its list is built
    // when it opens.
    const QRect usable = ClipboardAppDelegate::usableVisibleFrame(QGuiApplication::primaryScreen()->availableGeometry());
    EXPECT_EQ(d.menuHistoryHeight(), ClipboardPanelGeometry::menuHistoryHeight(usable));
    EXPECT_FALSE(d.popover()->panel()->content());
    EXPECT_EQ(d.popover()->contentSize, ClipboardPanelGeometry::contentSize(usable, d.menuHistoryHeight()));
    EXPECT_FALSE(d.popover()->panel()->isVisible());
}

TEST_F(ClipboardAppDelegateTest, ABackgroundLaunchStaysInTheTrayUntilTheFullHistoryOpens)
{
    ClipboardAppDelegate& d = launch({QStringLiteral("--clipboard-background-launch")});
    QCoreApplication::processEvents(); // the queued continue-in-tray step
    EXPECT_TRUE(ClipboardAppDelegate::menuOnlyLaunch);
    EXPECT_EQ(ClipboardActivationPolicy::current(), Policy::accessory);
    EXPECT_TRUE(visibleMainWindows().isEmpty());

    d.openFullHistory();
    EXPECT_FALSE(ClipboardAppDelegate::menuOnlyLaunch);
    EXPECT_EQ(ClipboardActivationPolicy::current(), Policy::regular);
    ASSERT_EQ(visibleMainWindows().size(), 1);
    EXPECT_EQ(visibleMainWindows().first(), d.historyWindow());
    EXPECT_EQ(d.historyWindow()->windowTitle(), QStringLiteral("Kelmar Clipboard History"));

    // A second request re-fronts the same window.
    d.openFullHistory();
    EXPECT_EQ(ClipboardMainWindow::all().size(), 1);
}

TEST_F(ClipboardAppDelegateTest, OnlyExactSignInCallbacksReachTheAccountService)
{
    const std::vector<std::pair<const char*, bool>> cases = {
        {"kelmar-clipboard://auth-callback?code=1&state=2", true},
        {"kelmar-clipboard://auth-callback", true},
        {"kelmar-clipboard://auth-callback/path#x", true},
        {"kelmar-clipboard://user@auth-callback:99/x", true},
        {"Kelmar-Clipboard://auth-callback?code=1", false},
        {"KELMAR-CLIPBOARD://auth-callback", false},
        {"kelmar-clipboard://AUTH-CALLBACK?code=1", false},
        {"kelmar-clipboard://auth-callback.example.org/", false},
        {"kelmar-clipboard:auth-callback", false},
        {"https://auth-callback/", false},
    };
    for (const auto& [url, matches] : cases)
        EXPECT_EQ(ClipboardAppDelegate::isAccountCallbackURL(QString::fromUtf8(url)), matches) << url;

    ClipboardAppDelegate& d = launch();
    const QString first = QStringLiteral("kelmar-clipboard://auth-callback?code=1");
    const QString second = QStringLiteral("kelmar-clipboard://auth-callback?code=2");
    d.openURLs({first, QStringLiteral("Kelmar-Clipboard://auth-callback?code=3"), second});
    EXPECT_EQ(receivedURLs, (QStringList{first, second}));
    d.openURLs({QStringLiteral("https://example.org/")});
    EXPECT_EQ(receivedURLs.size(), 2);
}

TEST_F(ClipboardAppDelegateTest, OnlyTheCallbackOfTheWaitingSignInBringsTheHistoryForward)
{
    // A web page can open any of these links; the history must not pop up on a shared screen.
    const struct {
        const char* why;
        QStringList urls;
        bool opens;
    } cases[] = {
        {"another scheme", {QStringLiteral("https://example.org/")}, false},
        {"another host", {QStringLiteral("kelmar-clipboard://settings")}, false},
        {"a forged callback", {QStringLiteral("kelmar-clipboard://auth-callback?state=forged&code=1")}, false},
        {"a callback without state", {QStringLiteral("kelmar-clipboard://auth-callback")}, false},
        {"the waiting sign-in's callback", {QStringLiteral("kelmar-clipboard://auth-callback?state=pending&code=1")}, true},
        {"a forged and the real one",
         {QStringLiteral("kelmar-clipboard://auth-callback?state=forged&code=1"),
          QStringLiteral("kelmar-clipboard://auth-callback?state=pending&code=2")},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ClipboardAppDelegate& d = launch({QStringLiteral("--clipboard-background-launch")});
        QCoreApplication::processEvents();
        ASSERT_TRUE(visibleMainWindows().isEmpty());
        d.openURLs(c.urls);
        EXPECT_EQ(visibleMainWindows().size(), c.opens ? 1 : 0);
        TearDown();
        SetUp();
    }
}

TEST_F(ClipboardAppDelegateTest, BackFromTheBrowserTheShownHistoryWindowsComeForward)
{
    ClipboardAppDelegate& d = launch();
    d.openFullHistory();
    QPointer<ClipboardMainWindow> shown = d.historyWindow();
    ASSERT_TRUE(shown);
    ClipboardMainWindow* hidden = d.makeMainWindow();
    QWidget browser;
    browser.setWindowTitle(QStringLiteral("Browser"));
    browser.show();
    browser.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &browser; }, 5000));
    shown->showMinimized();

    d.bringHistoryWindowsForward();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == shown.data(); }, 5000));
    EXPECT_FALSE(shown->isMinimized());
    EXPECT_FALSE(hidden->isVisible()) << "a hidden window stays hidden";
}

// The desktop starts the program with a link when it is not running; any web page can
// open one. The link is handled as the running program handles it, and nothing shows.
TEST_F(ClipboardAppDelegateTest, AStartWithLinksAloneShowsNoWindow)
{
    const QString forged = QStringLiteral("kelmar-clipboard://auth-callback?state=forged&code=1");
    const struct {
        const char* why;
        QStringList arguments;
        bool opens;
    } cases[] = {
        {"a forged sign-in callback", {forged}, false},
        {"another link of ours", {QStringLiteral("kelmar-clipboard://history")}, false},
        {"two links and a word that is none", {forged, QStringLiteral("word"), QStringLiteral("https://example.org/")}, false},
        // After a restart no sign-in waits; one that did would come forward as it does in a running program.
        {"the waiting sign-in's callback", {QStringLiteral("kelmar-clipboard://auth-callback?state=pending&code=1")}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        {
            KelmarClipboardApp app(recordingServices(), ClipboardLaunchOptions::parse(c.arguments));
            app.launch();
            QCoreApplication::processEvents(); // the queued continue-in-tray step
            EXPECT_EQ(visibleMainWindows().size(), c.opens ? 1 : 0);
            EXPECT_EQ(ClipboardMainWindow::all().size(), c.opens ? 1 : 0);
            EXPECT_EQ(ClipboardAppDelegate::menuOnlyLaunch, !c.opens);
            EXPECT_EQ(ClipboardActivationPolicy::current(), c.opens ? Policy::regular : Policy::accessory);
            EXPECT_EQ(receivedURLs.size(), c.arguments.first().contains(QStringLiteral("auth-callback")) ? 1 : 0);
        }
        receivedURLs.clear();
        TearDown();
        SetUp();
    }
}

TEST_F(ClipboardAppDelegateTest, TheQuitCommandQuitsCompletelyAndTellsTheWatchdog)
{
    ClipboardAppDelegate& d = launch();
    d.openFullHistory();
    d.toggleClipboardPopover(d.statusItem());
    ClipboardAppDelegate::completeQuitRequested = true;

    EXPECT_EQ(d.applicationShouldTerminate(Reason::request), Reply::now);
    EXPECT_EQ(UserDefaults::standard().boolValue(delegateIntentionalQuitKey), std::optional<bool>(true));
    EXPECT_FALSE(ClipboardAppDelegate::completeQuitRequested);
    EXPECT_TRUE(visibleMainWindows().isEmpty());
    EXPECT_FALSE(d.popover()->panel()->isVisible());
    EXPECT_TRUE(d.hasCompletedQuit());
}

// A complete quit decided while no event loop runs (the program's own loop has not started,
// as here) ends the program's loop once it starts, and leaves nothing behind for any other
// loop: one run afterwards runs until it is ended.
TEST_F(ClipboardAppDelegateTest, AQuitWithNoLoopRunningEndsOnlyTheProgramsLoop)
{
    ClipboardAppDelegate& d = launch();
    ClipboardAppDelegate::completeQuitRequested = true;
    ClipboardAppDelegate::terminate();
    EXPECT_TRUE(d.hasCompletedQuit());
    EXPECT_TRUE(d.endsWhenItsLoopStarts());
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&loop] { loop.exit(7); });
    EXPECT_EQ(loop.exec(), 7) << "the quit ended a loop that is not the program's";
}

// Quitting while copies could not be saved (the disk is full): one more save is tried, and
// copies it still cannot save are lost only when the user says so. The end of the session
// waits for no answer: what it loses is counted for the next start to tell.
TEST_F(ClipboardAppDelegateTest, QuittingWithCopiesNotSavedTriesOnceMoreThenAsks)
{
    ClipboardModel& model = ClipboardSharedModel::shared();
    std::atomic<bool> full{true};
    model.setHistoryFileWrite([&full](const QByteArray& plaintext, const QString& file,
                                      ClipboardSecureStorage::SessionKey& key)
                                  -> Expected<void, ClipboardSecureStorageError> {
        if (full && file.endsWith(QLatin1String(".txt")))
            return unexpected(ClipboardSecureStorageError::fileSystem(FileError{FileError::Step::write, ENOSPC, file}));
        return ClipboardSecureStorage::write(plaintext, file, key);
    });
    // The shared model outlives the test: it writes to the real disk again at the end.
    struct Restore {
        ClipboardModel& model;
        std::atomic<bool>& full;
        ~Restore()
        {
            full = false;
            (void)model.saveBeforeQuit();
            model.setHistoryFileWrite([](const QByteArray& plaintext, const QString& file,
                                         ClipboardSecureStorage::SessionKey& key) {
                return ClipboardSecureStorage::write(plaintext, file, key);
            });
        }
    } restore{model, full};
    const auto questionButton = [](QWidget* question, const QString& text) -> QAbstractButton* {
        auto* box = qobject_cast<QMessageBox*>(question);
        for (QAbstractButton* button : box ? box->buttons() : QList<QAbstractButton*>())
            if (button->text() == text)
                return button;
        return nullptr;
    };

    struct Row {
        const char* name;
        bool roomBeforeQuitting;
        Reason reason;
        bool asks;
        bool bySessionManager = false; // the event loop ends without a termination request
        bool fromTheTray = false;      // the tray panel's Quit, the panel open
    };
    const Row rows[] = {{"room again by then", true, Reason::request, false},
                        {"still full", false, Reason::request, true},
                        {"still full, asked from the tray panel", false, Reason::request, true, false, true},
                        {"still full, the session ends", false, Reason::sessionEnd, false},
                        {"still full, the session manager ends the program", false, Reason::sessionEnd, false, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        full = true;
        ClipboardAppDelegate& d = launch();
        model.saveEditedText(QStringLiteral("waits for room, %1").arg(QString::fromLatin1(row.name)));
        model.saveEditedText(QStringLiteral("waits too, %1").arg(QString::fromLatin1(row.name)));
        ASSERT_EQ(model.notSavedCount(), 2);
        full = !row.roomBeforeQuitting;
        const auto lostAtTheEnd = [] { return UserDefaults::standard().integerValue(Settings::key(Settings::copiesLostAtLastEnd)); };

        if (row.bySessionManager) {
            d.applicationWillQuit();
            EXPECT_TRUE(d.hasCompletedQuit());
            EXPECT_EQ(model.notSavedCount(), 2);
            EXPECT_EQ(lostAtTheEnd(), std::optional<qint64>(2));
            EXPECT_EQ(UserDefaults::standard().boolValue(delegateIntentionalQuitKey), std::optional<bool>(true));
            full = false;
            (void)model.saveBeforeQuit();
            Settings::remove(UserDefaults::standard(), Settings::copiesLostAtLastEnd);
            TearDown();
            SetUp();
            continue;
        }
        if (row.fromTheTray)
            d.toggleClipboardPopover(d.statusItem());
        ClipboardAppDelegate::completeQuitRequested = true;
        const Reply reply = d.applicationShouldTerminate(row.reason);
        EXPECT_EQ(lostAtTheEnd(), row.reason == Reason::sessionEnd ? std::optional<qint64>(2) : std::nullopt);
        if (!row.asks) {
            EXPECT_EQ(reply, Reply::now);
            EXPECT_TRUE(d.hasCompletedQuit());
            EXPECT_FALSE(d.unsavedCopiesQuestion());
            EXPECT_EQ(model.notSavedCount(), row.roomBeforeQuitting ? 0 : 2);
        } else {
            EXPECT_EQ(reply, Reply::cancel);
            EXPECT_FALSE(d.hasCompletedQuit());
            EXPECT_FALSE(ClipboardAppDelegate::completeQuitRequested);
            EXPECT_EQ(UserDefaults::standard().boolValue(delegateIntentionalQuitKey), std::optional<bool>(false));
            QPointer<QWidget> question = d.unsavedCopiesQuestion();
            ASSERT_TRUE(question);
            EXPECT_TRUE(question->isVisible());
            EXPECT_EQ(qobject_cast<QMessageBox*>(question.data())->text(),
                      QStringLiteral("2 copies are not saved because the disk is full. Quit anyway?"));
            // Cancel (the default) keeps the program and the copies.
            QAbstractButton* cancel = questionButton(question, QStringLiteral("Cancel"));
            ASSERT_TRUE(cancel);
            EXPECT_EQ(qobject_cast<QMessageBox*>(question.data())->defaultButton(), cancel);
            QWidget* panel = d.popover()->panel();
            if (row.fromTheTray) {
                // The panels' own dialog: above them, and the panel keeps the keyboard after it.
                ASSERT_TRUE(panel->isVisible());
                EXPECT_EQ(question->windowHandle()->transientParent(), panel->windowHandle());
                EXPECT_TRUE(question->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
                EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == question->windowHandle(); }, 5000));
            }
            cancel->click();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_FALSE(question);
            EXPECT_FALSE(d.hasCompletedQuit());
            EXPECT_EQ(model.notSavedCount(), 2);
            if (row.fromTheTray) {
                EXPECT_TRUE(panel->isVisible());
                EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == panel->windowHandle(); }, 5000));
            }

            // Asked again, "Quit Anyway" quits.
            ClipboardAppDelegate::completeQuitRequested = true;
            EXPECT_EQ(d.applicationShouldTerminate(Reason::request), Reply::cancel);
            question = d.unsavedCopiesQuestion();
            ASSERT_TRUE(question);
            QAbstractButton* quit = questionButton(question, QStringLiteral("Quit Anyway"));
            ASSERT_TRUE(quit);
            quit->click();
            EXPECT_TRUE(d.hasCompletedQuit());
            EXPECT_EQ(UserDefaults::standard().boolValue(delegateIntentionalQuitKey), std::optional<bool>(true));
            // The user chose to lose them: nothing is left to tell at the next start.
            EXPECT_EQ(lostAtTheEnd(), std::nullopt);
        }
        full = false;
        (void)model.saveBeforeQuit();
        Settings::remove(UserDefaults::standard(), Settings::copiesLostAtLastEnd);
        TearDown();
        SetUp();
    }
}

// Quitting while something is not saved: a change of a saved item is asked about as a
// change to the history, and a save that hangs (a disk, or a keyring prompt, that never
// answers) is waited for no longer than the last try: Quit asks about what it holds, and
// Quit Anyway then ends the program.
TEST_F(ClipboardAppDelegateTest, QuittingAsksAboutChangesAndAboutASaveThatHangsWithinTheLastTry)
{
    ClipboardModel& model = ClipboardSharedModel::shared();
    std::mutex gate;
    std::condition_variable opened;
    bool hanging = false;
    std::atomic<bool> indexFails{false};
    model.setHistoryFileWrite([&](const QByteArray& plaintext, const QString& file,
                                  ClipboardSecureStorage::SessionKey& key) -> Expected<void, ClipboardSecureStorageError> {
        {
            // Within a minute at most, so a wait without a deadline fails instead of hanging.
            std::unique_lock lock(gate);
            opened.wait_for(lock, std::chrono::minutes(1), [&] { return !hanging; });
        }
        if (indexFails && file.endsWith(QLatin1String("history.json")))
            return unexpected(ClipboardSecureStorageError::writeFailed());
        return ClipboardSecureStorage::write(plaintext, file, key);
    });
    const auto open = [&] {
        {
            const std::lock_guard lock(gate);
            hanging = false;
        }
        opened.notify_all();
    };
    struct Restore {
        ClipboardModel& model;
        std::function<void()> open;
        std::atomic<bool>& indexFails;
        ~Restore()
        {
            open();
            indexFails = false;
            (void)model.saveBeforeQuit();
            model.setHistoryFileWrite([](const QByteArray& plaintext, const QString& file,
                                         ClipboardSecureStorage::SessionKey& key) {
                return ClipboardSecureStorage::write(plaintext, file, key);
            });
        }
    } restore{model, open, indexFails};
    const auto clickQuitAnyway = [](QWidget* question) {
        auto* box = qobject_cast<QMessageBox*>(question);
        for (QAbstractButton* button : box ? box->buttons() : QList<QAbstractButton*>())
            if (button->text() == QStringLiteral("Quit Anyway")) {
                button->click();
                return true;
            }
        return false;
    };

    struct Row {
        const char* name;
        bool hangs;
        const char* question;
    };
    const Row rows[] = {
        {"a removal the disk did not take", false,
         "1 change to the history is not saved because saving it failed. Quit anyway?"},
        {"a copy whose save hangs", true, "1 copy is not saved because saving it failed. Quit anyway?"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ClipboardAppDelegate& d = launch();
        if (row.hangs) {
            // The key is held already: what hangs is the disk.
            model.saveEditedText(QStringLiteral("saved before"));
            {
                const std::lock_guard lock(gate);
                hanging = true;
            }
            model.addItem(ClipboardKind::text, QStringLiteral("held"), std::nullopt, QStringLiteral("held"), QStringLiteral("txt"));
        } else {
            model.saveEditedText(QStringLiteral("to remove"));
            indexFails = true;
            model.remove(model.items().front());
            EXPECT_NE(model.message(), QStringLiteral("Clipboard item removed"));
        }

        QElapsedTimer elapsed;
        elapsed.start();
        ClipboardAppDelegate::completeQuitRequested = true;
        EXPECT_EQ(d.applicationShouldTerminate(Reason::request), Reply::cancel);
        QPointer<QWidget> question = d.unsavedCopiesQuestion();
        ASSERT_TRUE(question);
        EXPECT_EQ(qobject_cast<QMessageBox*>(question.data())->text(), QString::fromUtf8(row.question));
        ASSERT_TRUE(clickQuitAnyway(question));
        EXPECT_TRUE(d.hasCompletedQuit());
        // Never waited for: twice the last try at most (asking, then quitting anyway).
        EXPECT_LT(elapsed.elapsed(), 2 * std::chrono::milliseconds(ClipboardModel::lastSaveTry).count() + 30000);

        open();
        indexFails = false;
        (void)model.saveBeforeQuit();
        TearDown();
        SetUp();
    }
}

// After the event loop the program waits for its background work only for what is left of
// the end's one deadline: work still running then is left behind (the application object's
// own end would wait for it without any deadline).
TEST_F(ClipboardAppDelegateTest, TheBackgroundWorkGetsOnlyWhatIsLeftOfTheEnd)
{
    ClipboardModel history;
    // Within a minute at most, so that a wait without the deadline fails instead of hanging.
    std::promise<void> letGo;
    QThreadPool::globalInstance()->start(
        [released = letGo.get_future().share()] { (void)released.wait_for(std::chrono::minutes(1)); });
    // Asked to end as long ago as the end may last: nothing of its time is left.
    history.beginEnd(ClipboardModel::EndClock::now() - ClipboardModel::lastSaveTry);
    const testing::CapturedLog log;
    EXPECT_FALSE(ClipboardAppDelegate::finishBackgroundWorkWithinTheEnd(history));
    EXPECT_EQ(log.linesContaining(QStringLiteral("The program ends without waiting any longer for its background work.")).size(), 1);
    letGo.set_value();
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(60000));
    EXPECT_TRUE(ClipboardAppDelegate::finishBackgroundWorkWithinTheEnd(history)) << "nothing left to wait for";
}

TEST_F(ClipboardAppDelegateTest, TheEndOfTheSessionQuitsCompletelyWithoutTheQuitCommand)
{
    ClipboardAppDelegate& d = launch();
    EXPECT_EQ(d.applicationShouldTerminate(Reason::sessionEnd), Reply::now);
    EXPECT_EQ(UserDefaults::standard().boolValue(delegateIntentionalQuitKey), std::optional<bool>(true));
}

// The update installer ends the program with SIGTERM while it holds the exchange lock
// beside the application folder. That exit is no complete quit: should the installer die
// before it reopens the program, the watchdog does.
TEST_F(ClipboardAppDelegateTest, TheUpdateInstallersTerminationIsNoCompleteQuit)
{
    QTemporaryDir applications;
    const QString folder = applications.filePath(QStringLiteral("Kelmar Clipboard.app"));
    std::optional<FileLock> installer;
    const struct {
        const char* why;
        int signalNumber;
        bool installerAtWork;
        std::optional<QString> folder;
        Reason expected;
    } cases[] = {
        {"SIGTERM from the session", SIGTERM, false, folder, Reason::sessionEnd},
        {"SIGTERM while the installer holds its lock", SIGTERM, true, folder, Reason::updateExchange},
        {"SIGINT from a terminal during an update", SIGINT, true, folder, Reason::sessionEnd},
        {"SIGHUP during an update", SIGHUP, true, folder, Reason::sessionEnd},
        {"SIGTERM outside an application folder", SIGTERM, true, std::nullopt, Reason::sessionEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        if (c.installerAtWork && !installer) {
            auto lock = FileLock::lockCreating(updateExchangeLockPath(folder));
            ASSERT_TRUE(lock);
            installer.emplace(std::move(*lock));
        } else if (!c.installerAtWork) {
            installer.reset();
        }
        EXPECT_EQ(ClipboardAppDelegate::reasonForSignal(c.signalNumber, c.folder), c.expected);
    }

    ClipboardAppDelegate& d = launch();
    d.openFullHistory();
    EXPECT_EQ(d.applicationShouldTerminate(Reason::updateExchange), Reply::now);
    EXPECT_TRUE(visibleMainWindows().isEmpty());
    EXPECT_TRUE(d.hasEndedForUpdate());
    // Neither the end of the event loop nor the process's exit records a complete quit.
    d.applicationWillQuit();
    ClipboardAppDelegate::sessionSaveWasRequested = true;
    ClipboardAppDelegate::processWillExit();
    EXPECT_EQ(UserDefaults::standard().boolValue(delegateIntentionalQuitKey), std::optional<bool>(false));
}

// A damaged settings file gives way to the defaults (which bring the first-run guide back);
// the launch records that the user is to be told, until they dismiss it.
TEST_F(ClipboardAppDelegateTest, ALaunchOnDamagedSettingsLeavesANoticeForTheGuide)
{
    const QString path = UserDefaults::standardFilePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"clipboard.onboarding.completed\": true, \"cut short");
    file.close();
    UserDefaults::resetStandard();
    launch();
    EXPECT_EQ(UserDefaults::standard().boolValue(QStringLiteral("clipboard.settingsResetNotice")), std::optional<bool>(true));

    // The next launch, on readable settings, leaves the notice as the user left it.
    TearDown();
    UserDefaults::standard().setBool(QStringLiteral("clipboard.settingsResetNotice"), false);
    UserDefaults::resetStandard();
    SetUp();
    launch();
    EXPECT_EQ(UserDefaults::standard().boolValue(QStringLiteral("clipboard.settingsResetNotice")), std::optional<bool>(false));

    // Another process (the watchdog clearing its flag) found the file damaged and kept it
    // aside before this launch read anything: the launch tells all the same, once.
    TearDown();
    UserDefaults::standard().setBool(QStringLiteral("clipboard.settingsResetNotice"), false);
    UserDefaults::resetStandard();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("not settings at all");
    file.close();
    {
        UserDefaults watchdogsStore(path, UserDefaults::OutsideWrites::seenOnRead);
        Settings::write(watchdogsStore, Settings::intentionalQuit, false);
    }
    SetUp();
    launch();
    EXPECT_TRUE(UserDefaults::standard().foundUnreadableFile());
    EXPECT_EQ(UserDefaults::standard().boolValue(QStringLiteral("clipboard.settingsResetNotice")), std::optional<bool>(true));
    EXPECT_FALSE(UserDefaults::standard().contains(Settings::key(Settings::settingsKeptAside)));
    TearDown();
    UserDefaults::standard().setBool(QStringLiteral("clipboard.settingsResetNotice"), false);
    UserDefaults::resetStandard();
    SetUp();
    launch();
    EXPECT_FALSE(UserDefaults::standard().foundUnreadableFile());
    EXPECT_EQ(UserDefaults::standard().boolValue(QStringLiteral("clipboard.settingsResetNotice")), std::optional<bool>(false));
}

// The session manager also asks for a save at checkpoints, while the session goes on: only
// an exit that follows tells the watchdog the program was meant to end.
TEST_F(ClipboardAppDelegateTest, ASessionSaveRequestAloneIsNoQuit)
{
    struct Row {
        const char* name;
        bool saveRequested;
        bool completeQuit;
        bool exitRecordsIntent; // the process's exit itself writes the intentional quit
    };
    for (const Row& row : {Row{"exit without a save request (a crash)", false, false, false},
                           Row{"save request, then the display goes away", true, false, true},
                           Row{"save request, then a complete quit", true, true, false}}) {
        SCOPED_TRACE(row.name);
        ClipboardAppDelegate::sessionSaveWasRequested = false;
        ClipboardAppDelegate& d = launch();
        if (row.saveRequested)
            d.sessionSaveRequested();
        // The session goes on: nothing is recorded, and the program runs on as before.
        EXPECT_EQ(UserDefaults::standard().boolValue(delegateIntentionalQuitKey), std::optional<bool>(false));
        EXPECT_FALSE(d.hasCompletedQuit());
        EXPECT_EQ(d.applicationShouldTerminate(Reason::request), Reply::cancel);
        EXPECT_EQ(UserDefaults::standard().boolValue(delegateIntentionalQuitKey), std::optional<bool>(false));

        if (row.completeQuit) {
            d.applicationWillQuit();
            EXPECT_EQ(UserDefaults::standard().boolValue(delegateIntentionalQuitKey), std::optional<bool>(true));
            // A later launch starts over; the exit after the complete quit leaves that alone.
            UserDefaults::standard().setBool(delegateIntentionalQuitKey, false);
        }
        ClipboardAppDelegate::processWillExit();
        EXPECT_EQ(UserDefaults::standard().boolValue(delegateIntentionalQuitKey), std::optional<bool>(row.exitRecordsIntent));
    }
}

TEST_F(ClipboardAppDelegateTest, AnOrdinaryQuitRequestOnlyClosesTheWindows)
{
    ClipboardAppDelegate& d = launch();
    d.openFullHistory();
    d.toggleClipboardPopover(d.statusItem());
    ASSERT_TRUE(d.popover()->panel()->isVisible());

    EXPECT_EQ(d.applicationShouldTerminate(Reason::request), Reply::cancel);
    EXPECT_EQ(UserDefaults::standard().boolValue(delegateIntentionalQuitKey), std::optional<bool>(false));
    EXPECT_TRUE(visibleMainWindows().isEmpty());
    EXPECT_FALSE(d.historyWindow());
    EXPECT_FALSE(d.popover()->panel()->isVisible());
    EXPECT_EQ(ClipboardActivationPolicy::current(), Policy::accessory);
    EXPECT_FALSE(d.hasCompletedQuit());
}

TEST_F(ClipboardAppDelegateTest, ContinueInTheTrayClosesEverythingAndForgetsAQuitRequest)
{
    ClipboardAppDelegate& d = launch();
    d.openFullHistory();
    d.toggleClipboardPopover(d.statusItem());
    ClipboardAppDelegate::completeQuitRequested = true;

    ClipboardAppDelegate::continueInMenuBar();
    EXPECT_FALSE(ClipboardAppDelegate::completeQuitRequested);
    EXPECT_TRUE(visibleMainWindows().isEmpty());
    EXPECT_FALSE(d.historyWindow());
    EXPECT_FALSE(d.popover()->panel()->isVisible());
    EXPECT_EQ(ClipboardActivationPolicy::current(), Policy::accessory);
    EXPECT_EQ(d.applicationShouldTerminate(Reason::request), Reply::cancel);
}

// Without a tray host the tray icon shows nothing: the window is minimised instead of
// closed, keeps its taskbar entry whatever the setting, and the user is told why once.
TEST_F(ClipboardAppDelegateTest, WithoutATrayTheWindowStaysInTheTaskbar)
{
    trayShown = false;
    UserDefaults::standard().setBool(QStringLiteral("clipboard.showInDock"), false);
    ClipboardAppDelegate& d = launch();
    d.openFullHistory();
    EXPECT_EQ(ClipboardActivationPolicy::current(), Policy::regular) << "the taskbar is the only way back";
    QPointer<ClipboardMainWindow> window = d.historyWindow();
    ASSERT_TRUE(window);

    ClipboardAppDelegate::continueInMenuBar();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isMinimized(); }, 1000));
    EXPECT_EQ(ClipboardActivationPolicy::current(), Policy::regular);
    QWidget* notice = ClipboardAppDelegate::noTrayNotice();
    ASSERT_TRUE(notice) << "the user was not told why";
    auto* box = qobject_cast<QMessageBox*>(notice);
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->text().contains(QStringLiteral("no system tray")));
    delete notice;

    // The window manager's close button minimises it too, without telling again.
    window->showNormal();
    QCloseEvent close;
    QSpontaneKeyEvent::setSpontaneous(&close);
    static_cast<QObject*>(window.data())->event(&close);
    EXPECT_FALSE(close.isAccepted());
    ASSERT_TRUE(window);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isMinimized(); }, 1000));
    EXPECT_FALSE(ClipboardAppDelegate::noTrayNotice());

    // An ordinary quit request minimises as well; a second start shows the window again.
    EXPECT_EQ(d.applicationShouldTerminate(Reason::request), Reply::cancel);
    ASSERT_TRUE(window);
    d.activateForSecondStart();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isMinimized(); }, 1000));
    EXPECT_EQ(d.historyWindow(), window.data());

    // Once a tray host appears, the same steps close to the tray again.
    trayShown = true;
    ClipboardAppDelegate::continueInMenuBar();
    EXPECT_TRUE(visibleMainWindows().isEmpty());
    EXPECT_EQ(ClipboardActivationPolicy::current(), Policy::accessory);
}

// Without a tray, the window opened at start and the history window opened by a browser
// sign-in: whichever the user closes first, the other keeps the taskbar entry, and the
// last one closed stays minimised with its entry.
TEST_F(ClipboardAppDelegateTest, WithoutATrayTheLastOfTwoWindowsKeepsItsTaskbarEntry)
{
    trayShown = false;
    UserDefaults::standard().setBool(QStringLiteral("clipboard.showInDock"), false);
    // The window manager's close button: a spontaneous close event, after which Qt hides
    // the window unless it was refused.
    const auto userCloses = [](QWidget* window) {
        QCloseEvent close;
        QSpontaneKeyEvent::setSpontaneous(&close);
        static_cast<QObject*>(window)->event(&close);
        if (close.isAccepted())
            window->hide();
        return close.isAccepted();
    };
    for (const bool historyFirst : {false, true}) {
        ClipboardAppDelegate& d = launch();
        QPointer<ClipboardMainWindow> atStart = d.makeMainWindow();
        atStart->show();
        d.openURLs({QStringLiteral("kelmar-clipboard://auth-callback?state=pending&code=1")});
        QPointer<ClipboardMainWindow> history = d.historyWindow();
        ASSERT_TRUE(history);
        ASSERT_NE(history.data(), atStart.data());
        ASSERT_EQ(visibleMainWindows().size(), 2);

        QPointer<ClipboardMainWindow> first = historyFirst ? history : atStart;
        QPointer<ClipboardMainWindow> last = historyFirst ? atStart : history;
        EXPECT_TRUE(userCloses(first)) << "history first: " << historyFirst;
        QCoreApplication::processEvents(); // what closing queued
        ASSERT_TRUE(last);
        EXPECT_TRUE(last->isVisible());
        EXPECT_EQ(ClipboardActivationPolicy::current(), Policy::regular)
            << "the window left lost its taskbar entry; history first: " << historyFirst;

        EXPECT_FALSE(userCloses(last));
        QCoreApplication::processEvents();
        ASSERT_TRUE(last);
        EXPECT_TRUE(QTest::qWaitFor([&] { return last->isMinimized(); }, 1000));
        EXPECT_TRUE(last->isVisible());
        EXPECT_EQ(ClipboardActivationPolicy::current(), Policy::regular)
            << "the last window has no taskbar entry; history first: " << historyFirst;

        TearDown();
        SetUp();
    }
}

// With a tray the taskbar entry belongs to the open windows together: closing one of two
// leaves the other its entry; closing the last takes it away.
TEST_F(ClipboardAppDelegateTest, WithATrayClosingOneOfTwoWindowsLeavesTheOtherItsTaskbarEntry)
{
    for (const bool historyFirst : {false, true}) {
        ClipboardAppDelegate& d = launch();
        QPointer<ClipboardMainWindow> atStart = d.makeMainWindow();
        atStart->show();
        d.openURLs({QStringLiteral("kelmar-clipboard://auth-callback?state=pending&code=1")});
        QPointer<ClipboardMainWindow> history = d.historyWindow();
        ASSERT_TRUE(history);
        ASSERT_EQ(visibleMainWindows().size(), 2);
        ASSERT_EQ(ClipboardActivationPolicy::current(), Policy::regular);

        QPointer<ClipboardMainWindow> first = historyFirst ? history : atStart;
        QPointer<ClipboardMainWindow> last = historyFirst ? atStart : history;
        first->close();
        QCoreApplication::processEvents(); // what closing queued
        ASSERT_TRUE(last);
        EXPECT_TRUE(last->isVisible());
        EXPECT_EQ(ClipboardActivationPolicy::current(), Policy::regular)
            << "the window left lost its taskbar entry; history first: " << historyFirst;

        last->close();
        QCoreApplication::processEvents();
        EXPECT_EQ(ClipboardActivationPolicy::current(), Policy::accessory)
            << "no window is open, yet the taskbar keeps an entry; history first: " << historyFirst;

        TearDown();
        SetUp();
    }
}

// Started at log-in without a tray, the program stays out of sight until it is started
// again, which opens its window.
TEST_F(ClipboardAppDelegateTest, WithoutATrayABackgroundLaunchWaitsForASecondStart)
{
    trayShown = false;
    ClipboardAppDelegate& d = launch({QStringLiteral("--clipboard-background-launch")});
    QCoreApplication::processEvents();
    EXPECT_TRUE(visibleMainWindows().isEmpty());
    EXPECT_FALSE(ClipboardAppDelegate::noTrayNotice());
    d.activateForSecondStart();
    ASSERT_EQ(visibleMainWindows().size(), 1);
    EXPECT_EQ(ClipboardActivationPolicy::current(), Policy::regular);
}

TEST_F(ClipboardAppDelegateTest, TheTaskbarEntryFollowsTheWindowTheSettingAndABackgroundLaunch)
{
    struct Case {
        std::optional<nlohmann::json> showInDock;
        bool windowIsOpen;
        bool menuOnly;
        Policy expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, true, false, Policy::regular},
        {true, true, false, Policy::regular},
        {false, true, false, Policy::accessory},
        {"no", true, false, Policy::regular}, // not a Bool: counts as true
        {true, false, false, Policy::accessory},
        {true, true, true, Policy::accessory},
    };
    UserDefaults& defaults = UserDefaults::standard();
    for (const Case& c : cases) {
        if (c.showInDock)
            defaults.setJson(QStringLiteral("clipboard.showInDock"), *c.showInDock);
        else
            defaults.remove(QStringLiteral("clipboard.showInDock"));
        ClipboardAppDelegate::menuOnlyLaunch = c.menuOnly;
        ClipboardAppDelegate::applyDockPreference(c.windowIsOpen);
        EXPECT_EQ(ClipboardActivationPolicy::current(), c.expected)
            << (c.showInDock ? c.showInDock->dump() : "absent") << " " << c.windowIsOpen << " " << c.menuOnly;
    }
}

TEST_F(ClipboardAppDelegateTest, TheTrayIconTogglesThePanelAndKeepsItsContent)
{
    ClipboardAppDelegate& d = launch();
    ClipboardDetailPanel* panel = d.popover()->panel();

    d.toggleClipboardPopover(nullptr); // not the tray icon: ignored
    EXPECT_FALSE(panel->isVisible());

    d.toggleClipboardPopover(d.statusItem());
    ASSERT_TRUE(panel->isVisible());
    QWidget* firstContent = panel->content();
    ASSERT_TRUE(firstContent);
    EXPECT_EQ(panel->size(), d.popover()->contentSize);
    EXPECT_TRUE(d.pointerDismissalTask());
    // The panel lies within the screen it opened on.
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(panel->geometry()));

    d.toggleClipboardPopover(d.statusItem());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(panel->content(), firstContent) << "kept, at rest, for the next opening";
    EXPECT_FALSE(d.pointerDismissalTask());

    d.toggleClipboardPopover(d.statusItem());
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->content(), firstContent);
    EXPECT_EQ(panel->size(), d.popover()->contentSize);
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());
}

// Escape in the panel's search field empties it (the model's search too); only the next
// Escape, in the empty field, closes the panel.
TEST_F(ClipboardAppDelegateTest, EscapeInThePanelsSearchClearsItBeforeItClosesThePanel)
{
    ClipboardAppDelegate& d = launch();
    d.toggleClipboardPopover(d.statusItem());
    ClipboardDetailPanel* panel = d.popover()->panel();
    ASSERT_TRUE(panel->isVisible());
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    auto* search = panel->content()->findChild<QLineEdit*>();
    ASSERT_NE(search, nullptr);
    search->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(search, QStringLiteral("abc"));
    ASSERT_EQ(ClipboardSharedModel::shared().search(), QStringLiteral("abc"));

    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_TRUE(ClipboardSharedModel::shared().search().isEmpty());
    EXPECT_TRUE(panel->isVisible()) << "the first Escape closed the panel";

    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(ClipboardAppDelegateTest, ThePanelClosesWhenItLosesTheKeyboardToAMainWindow)
{
    ClipboardAppDelegate& d = launch();
    ClipboardMainWindow* window = d.makeMainWindow();
    window->show();
    d.toggleClipboardPopover(d.statusItem());
    ClipboardDetailPanel* panel = d.popover()->panel();
    ASSERT_TRUE(panel->isVisible());
    // Opening takes the keyboard, in the search field.
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), panel->content()->findChild<QLineEdit*>());
    EXPECT_TRUE(panel->isVisible());
    // Well before the pointer monitor's first look (0.7 s after opening).
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, 300));
}

// The panel's phone-photo folder chooser is the panels' own dialog: it opens above them
// with the keyboard, the pointer may rest on it without closing them, and closing it gives
// the keyboard back to the panel; then the pointer outside closes them as ever.
TEST_F(ClipboardAppDelegateTest, TheTrayPanelsFolderChooserOpensAboveItAndHoldsItOpen)
{
    QDir().mkpath(ClipboardPhotoAccess::sharedPasteboardFolder());
    ClipboardFolderDialog::setStandardFactory(&ClipboardFileFolderDialog::make);
    const auto noFactory = qScopeGuard([] { ClipboardFolderDialog::setStandardFactory({}); });
    ClipboardAppDelegate& d = launch();
    d.toggleClipboardPopover(d.statusItem());
    ClipboardDetailPanel* panel = d.popover()->panel();
    ASSERT_TRUE(panel->isVisible());
    QCursor::setPos(panel->geometry().center());
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    auto* allow = panel->content()->findChild<QPushButton*>(QStringLiteral("clipboard-menu-photo-access"));
    ASSERT_NE(allow, nullptr);
    ASSERT_TRUE(allow->isVisible());

    allow->click();
    QPointer<QFileDialog> chooser;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(window); dialog && dialog->isVisible())
                chooser = dialog;
        return !chooser.isNull();
    }, 5000));
    EXPECT_EQ(chooser->windowHandle()->transientParent(), panel->windowHandle());
    EXPECT_TRUE(chooser->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == chooser->windowHandle(); }, 5000));
    EXPECT_TRUE(d.panelsDialogIsOpen());
    // Far from the panel, as on the dialog: longer than the longest dwell (0.45 s) after
    // the monitor's first look (0.7 s), with room for a loaded machine.
    QCursor::setPos(panel->frameGeometry().bottomRight() + QPoint(300, 300));
    EXPECT_TRUE(testing::nothingHappensWithin([panel] { return !panel->isVisible(); }, std::chrono::milliseconds(2000)))
        << "the panel closed while its dialog was open";

    // Closed with the pointer back over the panel (outside, the panels close a moment
    // after their dialog, and the keyboard would go back to panels on their way out).
    QCursor::setPos(panel->geometry().center());
    chooser->reject();
    // To the panel, or to the preview beside it when the pointer rests on a row.
    const auto panelsHaveKeyboard = [&] {
        const QWindow* focus = QGuiApplication::focusWindow();
        return focus && (focus == panel->windowHandle() || (d.detailWindow() && focus == d.detailWindow()->windowHandle()));
    };
    EXPECT_TRUE(QTest::qWaitFor(panelsHaveKeyboard, 5000)) << "the keyboard did not go back to the panels";
    EXPECT_FALSE(d.panelsDialogIsOpen());
    QCursor::setPos(panel->frameGeometry().bottomRight() + QPoint(300, 300));
    EXPECT_TRUE(QTest::qWaitFor([panel] { return !panel->isVisible(); }, 5000)) << "the pointer outside no longer closes it";
}

TEST_F(ClipboardAppDelegateTest, OpeningTheFullHistoryClosesThePanel)
{
    ClipboardAppDelegate& d = launch();
    d.toggleClipboardPopover(d.statusItem());
    d.openFullHistory();
    EXPECT_FALSE(d.popover()->panel()->isVisible());
    ASSERT_TRUE(d.historyWindow());
    // Closing the window takes the application out of the taskbar, after the window has gone.
    d.historyWindow()->close();
    EXPECT_FALSE(d.historyWindow());
    QCoreApplication::processEvents();
    EXPECT_EQ(ClipboardActivationPolicy::current(), Policy::accessory);
}

} // namespace
} // namespace kelmar
