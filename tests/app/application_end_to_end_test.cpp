// The real KelmarClipboard program on a private X display with trayer as the tray.
#include "app/clipboard_panel_geometry.h"
#include "desktop_session.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kelmar {
namespace {

using testing::ApplicationHome;
using testing::DesktopSession;
using testing::waitUntil;

const QString& intentionalQuit = testing::intentionalQuitKey;
const QString& background = testing::backgroundLaunchArgument;
constexpr int panelWidth = 416;

class ApplicationEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(testing::applicationProgram()).isExecutable()) << "build KelmarClipboard first";
        ASSERT_TRUE(session.failure().isEmpty()) << qPrintable(session.failure());
    }

    static bool isRunning(QProcess* process) { return process->state() != QProcess::NotRunning; }

    std::optional<DesktopSession::Window> windowOfWidth(QProcess* process, int width, bool exact = true) const
    {
        return session.windowOfWidth(process->processId(), width, exact);
    }

    std::optional<DesktopSession::Window> trayIcon(QProcess* process) const { return windowOfWidth(process, 64, false); }

    DesktopSession session;
};

TEST_F(ApplicationEndToEnd, AClickOnTheTrayIconOpensThePanelRightBelowIt)
{
    ASSERT_TRUE(session.startTray());
    ApplicationHome home;
    QProcess* app = home.start(session);
    ASSERT_TRUE(home.waitForLaunch(app));
    ASSERT_TRUE(waitUntil([&] { return trayIcon(app).has_value(); }, 10000)) << "no tray icon";
    const QRect icon = trayIcon(app)->frame;

    session.click(icon.center());
    ASSERT_TRUE(waitUntil([&] { return windowOfWidth(app, panelWidth).has_value(); }, 10000)) << "the panel did not open";
    const QRect panel = windowOfWidth(app, panelWidth)->frame;
    // Sized for the 1280 x 800 screen: a 630-point list and 135 points around it.
    EXPECT_EQ(panel.size(), QSize(panelWidth, 630 + 135));
    // The tray is at the top right: the panel hangs from the icon, flush with the screen's right edge.
    EXPECT_EQ(panel.top(), icon.bottom() + 1);
    EXPECT_EQ(panel.right(), DesktopSession::screenWidth - 1);
    EXPECT_TRUE(session.screenshot(home.path() + QStringLiteral("/tray-panel.png")));
    // The panel stays out of the taskbar; the main window of an ordinary launch is in it.
    const auto state = [&](const QString& id) {
        return session.run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_STATE")});
    };
    EXPECT_TRUE(state(windowOfWidth(app, panelWidth)->id).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")));
    const auto mainWindow = windowOfWidth(app, 1190);
    ASSERT_TRUE(mainWindow);
    EXPECT_FALSE(state(mainWindow->id).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")));

    // A second click closes it again; the application keeps running.
    session.click(icon.center());
    EXPECT_TRUE(waitUntil([&] { return !windowOfWidth(app, panelWidth).has_value(); }, 5000));
    EXPECT_TRUE(isRunning(app));
    EXPECT_FALSE(home.loggedAPaintingFault(app->processId()));
}

// The first-run guide, page by page to its end, gives way to the history window: the guide
// fades out over it with its cards' own tilt looks inside, and every frame of that reaches
// the screen (a painter refused on the window's device would lose it and log why).
TEST_F(ApplicationEndToEnd, TheGuideGivesWayToTheHistoryWithEveryFramePainted)
{
    ApplicationHome home;
    QProcess* app = home.start(session);
    ASSERT_TRUE(home.waitForLaunch(app));
    ASSERT_TRUE(waitUntil([&] { return windowOfWidth(app, DesktopSession::mainWindowWidth).has_value(); }, 15000))
        << "the guide did not open";
    const DesktopSession::Window window = *windowOfWidth(app, DesktopSession::mainWindowWidth);
    const auto finished = [&] {
        return home.storedBool(QStringLiteral("clipboard.onboarding.completed")) == std::optional<bool>(true);
    };

    // The main button ends the footer, at the trailing bottom corner; on the last page it
    // finishes the guide. The guide's hero keeps moving, so no picture tells a page has
    // turned: the button is pressed until the guide is done.
    const QPoint next(window.frame.right() - 80, window.frame.bottom() - 34);
    ASSERT_TRUE(waitUntil([&] {
        if (finished())
            return true;
        session.click(next);
        return false;
    }, 30000)) << "the guide did not finish";
    EXPECT_TRUE(session.waitUntilStill());
    EXPECT_TRUE(isRunning(app));
    EXPECT_FALSE(home.loggedAPaintingFault(app->processId()));
}

// Under a real window manager: a click on the tray icon opens the panel with the
// keyboard, so typing filters at once, Down goes into the list, Up from its first row back
// to the field, and Return copies the row; Escape closes it and the window the user was
// in has the keyboard again (where a paste lands). A window that went away meanwhile is
// not asked for.
TEST_F(ApplicationEndToEnd, TheTrayPanelTakesTheKeyboardAndGivesItBackWhenItCloses)
{
    // The tray first: a window mapped while openbox is still starting may stay unmapped.
    ASSERT_TRUE(session.startTray());
    ASSERT_TRUE(session.startWindowManager()) << "openbox is not installed or did not start";
    ApplicationHome home;
    home.storeBool(QStringLiteral("clipboard.onboarding.completed"), true);
    QProcess* app = home.start(session, {background});
    ASSERT_TRUE(home.waitForLaunch(app));
    const auto clipboardText = [&] {
        return session.run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")});
    };

    // Two copies in the history: "apple pie", then "banana split" (on the clipboard now).
    const QString index = home.path() + QStringLiteral("/.local/share/com.kelmar.clipboard/Clipboard/history.json");
    std::vector<std::unique_ptr<QProcess>> owners;
    for (const char* text : {"apple pie", "banana split"}) {
        const qint64 before = QFileInfo(index).size();
        owners.push_back(std::make_unique<QProcess>());
        QProcess& owner = *owners.back();
        owner.setProcessEnvironment(home.environment(session));
        owner.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-quiet")});
        ASSERT_TRUE(owner.waitForStarted(10000));
        owner.write(text);
        owner.closeWriteChannel();
        ASSERT_TRUE(waitUntil([&] { return clipboardText() == QLatin1String(text); }, 10000)) << "xclip did not take the clipboard";
        ASSERT_TRUE(waitUntil([&] { return QFileInfo(index).size() > before; }, 20000)) << "not captured: " << text;
    }

    // The user works in another program's window.
    const auto openWindowOfTheUser = [&](const QString& title) {
        auto window = std::make_unique<QProcess>();
        window->setProcessEnvironment(home.environment(session));
        window->start(QStringLiteral("xmessage"), {QStringLiteral("-title"), title, QStringLiteral("Where the user works")});
        QString id;
        const bool active = waitUntil([&] {
            id = session.run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title}).trimmed();
            return !id.isEmpty() && session.activeWindow() == id;
        }, 10000);
        return std::make_pair(std::move(window), active ? id : QString());
    };
    auto [editor, userWindowId] = openWindowOfTheUser(QStringLiteral("kelmar-user-window-1"));
    const QString editorId = userWindowId;
    ASSERT_FALSE(editorId.isEmpty()) << "the user's window did not become active";

    ASSERT_TRUE(waitUntil([&] { return trayIcon(app).has_value(); }, 10000)) << "no tray icon";
    const QRect icon = trayIcon(app)->frame;
    const auto panelHasTheKeyboard = [&] {
        const auto panel = windowOfWidth(app, panelWidth);
        return panel && session.activeWindow() == panel->id;
    };
    session.click(icon.center());
    ASSERT_TRUE(waitUntil(panelHasTheKeyboard, 10000)) << "the panel opened without the keyboard";

    const auto keys = [&](const QStringList& names) {
        QStringList arguments{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")};
        session.run(QStringLiteral("xdotool"), arguments + names);
    };
    // Down into the list, Up from its first row back to the field, where typing filters.
    keys({QStringLiteral("Down"), QStringLiteral("Up")});
    session.run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("apple")});
    keys({QStringLiteral("Down"), QStringLiteral("Return")});
    EXPECT_TRUE(waitUntil([&] { return clipboardText() == QLatin1String("apple pie"); }, 10000))
        << "the clipboard holds \"" << clipboardText().toStdString() << "\"";

    // The keys are in the list now: Escape closes the panel.
    keys({QStringLiteral("Escape")});
    ASSERT_TRUE(waitUntil([&] { return !windowOfWidth(app, panelWidth).has_value(); }, 10000)) << "Escape left the panel open";
    EXPECT_TRUE(waitUntil([&] { return session.activeWindow() == editorId; }, 10000))
        << "the keyboard did not go back to the user's window";

    // The window the user was in closes while the panel is open: closing the panel asks for it no more.
    auto [other, otherId] = openWindowOfTheUser(QStringLiteral("kelmar-user-window-2"));
    ASSERT_FALSE(otherId.isEmpty());
    session.click(icon.center());
    ASSERT_TRUE(waitUntil(panelHasTheKeyboard, 10000));
    other->kill();
    ASSERT_TRUE(other->waitForFinished(5000));
    // The search typed the last time is still there: the first Escape empties it.
    keys({QStringLiteral("Escape"), QStringLiteral("Escape")});
    EXPECT_TRUE(waitUntil([&] { return !windowOfWidth(app, panelWidth).has_value(); }, 10000));
    EXPECT_TRUE(isRunning(app));
    editor->kill();
    editor->waitForFinished(5000);
}

// Without a window manager nothing else hands the keyboard back as the panel goes: the
// program itself gives the input focus back to the window that had it.
TEST_F(ApplicationEndToEnd, WithoutAWindowManagerThePanelGivesTheInputFocusBackItself)
{
    ASSERT_TRUE(session.startTray());
    ApplicationHome home;
    QProcess* app = home.start(session, {background});
    ASSERT_TRUE(home.waitForLaunch(app));
    const auto focused = [&] { return session.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus"), QStringLiteral("-f")}).trimmed(); };

    QProcess editor;
    editor.setProcessEnvironment(home.environment(session));
    editor.start(QStringLiteral("xmessage"), {QStringLiteral("-title"), QStringLiteral("kelmar-user-window"), QStringLiteral("Where the user works")});
    QString editorId;
    ASSERT_TRUE(waitUntil([&] {
        editorId = session.run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                           QStringLiteral("--name"), QStringLiteral("kelmar-user-window")}).trimmed();
        return !editorId.isEmpty();
    }, 10000));
    session.run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), editorId});
    ASSERT_EQ(focused(), editorId);

    ASSERT_TRUE(waitUntil([&] { return trayIcon(app).has_value(); }, 10000)) << "no tray icon";
    session.click(trayIcon(app)->frame.center());
    ASSERT_TRUE(waitUntil([&] {
        const auto panel = windowOfWidth(app, panelWidth);
        return panel && focused() == panel->id;
    }, 10000)) << "the panel opened without the keyboard";
    session.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(waitUntil([&] { return !windowOfWidth(app, panelWidth).has_value(); }, 10000)) << "Escape left the panel open";
    EXPECT_TRUE(waitUntil([&] { return focused() == editorId; }, 10000)) << "the input focus did not go back";
    editor.kill();
    editor.waitForFinished(5000);
}

TEST_F(ApplicationEndToEnd, ThePanelClosesOnceThePointerStaysAway)
{
    ASSERT_TRUE(session.startTray());
    ApplicationHome home;
    QProcess* app = home.start(session, {background});
    ASSERT_TRUE(home.waitForLaunch(app));
    ASSERT_TRUE(waitUntil([&] { return trayIcon(app).has_value(); }, 10000)) << "no tray icon";
    const QRect icon = trayIcon(app)->frame;
    session.click(icon.center());
    ASSERT_TRUE(waitUntil([&] { return windowOfWidth(app, panelWidth).has_value(); }, 10000));

    // Near the icon (outside every frame, within 56 points of the icon) it stays open.
    session.movePointer(icon.center() - QPoint(40, 0));
    // The panel's monitor starts polling 0.7 s after it opened and closes it after a
    // dwell of at most 0.45 s: nothing inside the program shows it decided to stay.
    constexpr auto pastTheLongestDwell = std::chrono::milliseconds(1500);
    EXPECT_TRUE(testing::nothingHappensWithin([&] { return !windowOfWidth(app, panelWidth).has_value(); }, pastTheLongestDwell))
        << "the panel closed with the pointer near the icon";
    EXPECT_TRUE(windowOfWidth(app, panelWidth).has_value());
    // Far away it closes after the dwell.
    session.movePointer(QPoint(100, DesktopSession::screenHeight - 20));
    EXPECT_TRUE(waitUntil([&] { return !windowOfWidth(app, panelWidth).has_value(); }, 3000));
}

// The panel follows the pointer's motion rather than polling it: a click on the panel
// keeps it open however long the pointer rests there; a click far away closes it.
TEST_F(ApplicationEndToEnd, AClickOnThePanelKeepsItOpenAndAClickFarAwayClosesIt)
{
    ASSERT_TRUE(session.startTray());
    ApplicationHome home;
    QProcess* app = home.start(session, {background});
    ASSERT_TRUE(home.waitForLaunch(app));
    ASSERT_TRUE(waitUntil([&] { return trayIcon(app).has_value(); }, 10000)) << "no tray icon";
    session.click(trayIcon(app)->frame.center());
    ASSERT_TRUE(waitUntil([&] { return windowOfWidth(app, panelWidth).has_value(); }, 10000));
    const QRect panel = windowOfWidth(app, panelWidth)->frame;

    // On the panel's header, beside its title (a pointer resting on a row would preview it).
    const QPoint header(panel.center().x(), panel.top() + 18);
    session.movePointer(header);
    session.click(header);
    constexpr auto pastTheLongestDwell = std::chrono::milliseconds(1500);
    EXPECT_TRUE(testing::nothingHappensWithin([&] { return !windowOfWidth(app, panelWidth).has_value(); }, pastTheLongestDwell))
        << "the panel closed under a click on it";
    // On the desktop, far from the panel and the icon.
    session.click(QPoint(100, DesktopSession::screenHeight - 20));
    EXPECT_TRUE(waitUntil([&] { return !windowOfWidth(app, panelWidth).has_value(); }, 3000));
    EXPECT_TRUE(isRunning(app));
}

TEST_F(ApplicationEndToEnd, ShowClipboardPopoverOpensThePanelShortlyAfterLaunch)
{
    ASSERT_TRUE(session.startTray());
    // The pointer rests near the tray, so the panel is not dismissed for being far from it.
    session.movePointer(QPoint(DesktopSession::screenWidth - 12, 12));
    ApplicationHome home;
    QElapsedTimer sinceStart;
    sinceStart.start();
    QProcess* app = home.start(session, {background, QStringLiteral("--show-clipboard-popover")});
    ASSERT_TRUE(home.waitForLaunch(app));
    ASSERT_TRUE(waitUntil([&] { return windowOfWidth(app, panelWidth).has_value(); }, 15000)) << "the panel did not open";
    EXPECT_GE(sinceStart.elapsed(), 800);
    // A background start shows no main window.
    EXPECT_FALSE(windowOfWidth(app, 1190).has_value());
}

TEST_F(ApplicationEndToEnd, ASecondStartHandsOverAndEndsWhileTheFirstStays)
{
    ApplicationHome home;
    QProcess* first = home.start(session, {background});
    ASSERT_TRUE(home.waitForLaunch(first));
    EXPECT_FALSE(windowOfWidth(first, 1190).has_value());

    // It ends on its own once the first has the request (how fast is a benchmark's
    // business: a sanitizer build on a loaded two-core machine needs seconds to start).
    QProcess* second = home.start(session);
    ASSERT_TRUE(second->waitForFinished(20'000)) << "the second start did not end";
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    // The hand-over does not claim a complete quit for the instance that goes on.
    EXPECT_EQ(home.storedBool(intentionalQuit), std::optional<bool>(false));
    EXPECT_TRUE(isRunning(first));
    // The running instance comes forward with its full history window.
    EXPECT_TRUE(waitUntil([&] { return windowOfWidth(first, 1190).has_value(); }, 10000));

    // A sign-in callback is handed over the same way.
    QProcess* callback = home.start(session, {QStringLiteral("kelmar-clipboard://auth-callback?code=1&state=2")});
    ASSERT_TRUE(callback->waitForFinished(20'000));
    EXPECT_EQ(callback->exitCode(), 0);
    EXPECT_TRUE(isRunning(first));
}

// A web page can make the desktop open a kelmar-clipboard: link while the program is not
// running: the program starts for the tray, and the history stays out of sight.
TEST_F(ApplicationEndToEnd, AStartWithALinkAloneShowsNoWindow)
{
    ASSERT_TRUE(session.startTray());
    ApplicationHome home;
    QProcess* app = home.start(session, {QStringLiteral("kelmar-clipboard://auth-callback?state=forged&code=1")});
    ASSERT_TRUE(home.waitForLaunch(app));
    // The tray icon comes once the launch, the link's handling included, is done.
    ASSERT_TRUE(waitUntil([&] { return trayIcon(app).has_value(); }, 10000)) << "no tray icon";
    const auto windows = session.windowsOf(app->processId());
    EXPECT_EQ(windows.size(), 1u) << "a window besides the tray icon";
    EXPECT_FALSE(windowOfWidth(app, DesktopSession::mainWindowWidth).has_value());

    // Where a window would be seen: an ordinary start brings the running program forward.
    QProcess* second = home.start(session);
    ASSERT_TRUE(second->waitForFinished(20'000)) << "the second start did not end";
    EXPECT_TRUE(waitUntil([&] { return windowOfWidth(app, DesktopSession::mainWindowWidth).has_value(); }, 10000));
}

TEST_F(ApplicationEndToEnd, TenSimultaneousStartsLeaveExactlyOne)
{
    ApplicationHome home;
    std::vector<QProcess*> starts;
    for (int i = 0; i < 10; ++i)
        starts.push_back(home.start(session, {background}));
    const auto running = [&] {
        return std::count_if(starts.begin(), starts.end(), [](QProcess* p) { return p->state() != QProcess::NotRunning; });
    };
    ASSERT_TRUE(waitUntil([&] { return running() <= 1; }, 15000)) << running() << " still running";
    // The one left is the instance: it keeps running (an instance that gave up would end
    // at once, after the others).
    EXPECT_TRUE(testing::nothingHappensWithin([&] { return running() != 1; }, std::chrono::milliseconds(1000)));
    EXPECT_EQ(running(), 1);
    for (QProcess* start : starts) {
        if (start->state() == QProcess::NotRunning) {
            EXPECT_EQ(start->exitCode(), 0);
        }
    }
    EXPECT_EQ(home.storedBool(intentionalQuit), std::optional<bool>(false));
}

TEST_F(ApplicationEndToEnd, SigtermIsACompleteQuitAndSigkillIsNot)
{
    ApplicationHome home;
    QProcess* app = home.start(session, {background});
    ASSERT_TRUE(home.waitForLaunch(app));
    ::kill(static_cast<pid_t>(app->processId()), SIGTERM);
    ASSERT_TRUE(app->waitForFinished(5000));
    EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app->exitCode(), 0);
    EXPECT_EQ(home.storedBool(intentionalQuit), std::optional<bool>(true));

    // The next launch writes false again; a killed process cannot change it.
    home.storeBool(intentionalQuit, true);
    QProcess* again = home.start(session, {background});
    ASSERT_TRUE(home.waitForLaunch(again));
    ::kill(static_cast<pid_t>(again->processId()), SIGKILL);
    ASSERT_TRUE(again->waitForFinished(5000));
    EXPECT_EQ(home.storedBool(intentionalQuit), std::optional<bool>(false));

    // The lock went with the killed process: a new start becomes the instance.
    home.storeBool(intentionalQuit, true);
    QProcess* third = home.start(session, {background});
    ASSERT_TRUE(home.waitForLaunch(third));
    ::kill(static_cast<pid_t>(third->processId()), SIGHUP);
    ASSERT_TRUE(third->waitForFinished(5000));
    EXPECT_EQ(third->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(home.storedBool(intentionalQuit), std::optional<bool>(true));
}

} // namespace
} // namespace kelmar
