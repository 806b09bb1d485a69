// The tray panel and the detail panel beside it, in the real program on a private X
// display with trayer as the tray: how the pointer leaving them closes both, and how a
// dialog opened from them takes the keyboard and gives it back.
#include "desktop_session.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace kelmar {
namespace {

using testing::ApplicationHome;
using testing::DesktopSession;
using testing::waitUntil;

constexpr int trayPanelWidth = DesktopSession::trayPanelWidth;
constexpr int detailPanelWidth = DesktopSession::detailPanelWidth;
// Longer than the longest dwell of the pointer-dismissal rule (0.45 s) after its first
// look, with room for a loaded machine: nothing in the program shows a decision to stay.
constexpr auto pastTheLongestDwell = std::chrono::milliseconds(1500);

class TrayPanelsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(testing::applicationProgram()).isExecutable()) << "build KelmarClipboard first";
        ASSERT_TRUE(session.failure().isEmpty()) << qPrintable(session.failure());
        home.storeBool(QStringLiteral("clipboard.onboarding.completed"), true);
    }

    void TearDown() override
    {
        for (auto& owner : clipboardOwners)
            owner->kill();
        for (auto& owner : clipboardOwners)
            owner->waitForFinished(5000);
    }

    std::optional<DesktopSession::Window> windowOfWidth(int width) const
    {
        return session.windowOfWidth(app->processId(), width);
    }

    // Starts the program and waits for its tray icon.
    void launch(const QStringList& arguments)
    {
        app = home.start(session, arguments);
        ASSERT_TRUE(home.waitForLaunch(app));
        ASSERT_TRUE(waitUntil([&] { return session.windowOfWidth(app->processId(), 64, false).has_value(); }, 10000))
            << "no tray icon";
        icon = session.windowOfWidth(app->processId(), 64, false)->frame;
    }

    // Another program copies the text; the history has it once its file has grown.
    void copy(const char* text)
    {
        const QString index = home.path() + QStringLiteral("/.local/share/com.kelmar.clipboard/Clipboard/history.json");
        const qint64 before = QFileInfo(index).size();
        clipboardOwners.push_back(std::make_unique<QProcess>());
        QProcess& owner = *clipboardOwners.back();
        owner.setProcessEnvironment(home.environment(session));
        owner.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-quiet")});
        ASSERT_TRUE(owner.waitForStarted(10000));
        owner.write(text);
        owner.closeWriteChannel();
        ASSERT_TRUE(waitUntil([&] { return QFileInfo(index).size() > before; }, 20000)) << "not captured: " << text;
    }

    // Opens the tray panel with a click on its icon, then rests the pointer on its first
    // row until the detail panel shows beside it.
    void openBothPanels()
    {
        session.click(icon.center());
        ASSERT_TRUE(waitUntil([&] { return windowOfWidth(trayPanelWidth).has_value(); }, 10000)) << "the panel did not open";
        trayPanel = *windowOfWidth(trayPanelWidth);
        // Below the header, the search field and the section's title: the first row.
        session.movePointer(QPoint(trayPanel.frame.center().x(), trayPanel.frame.top() + firstRowOffset));
        ASSERT_TRUE(waitUntil([&] { return windowOfWidth(detailPanelWidth).has_value(); }, 10000))
            << "resting on the first row showed no detail panel";
        detailPanel = *windowOfWidth(detailPanelWidth);
        // Mapped is not yet drawn and ready for the pointer: give the panels a moment to
        // come to rest (a blinking caret may keep the screen from ever being still for long).
        (void)session.waitUntilStill(5000);
    }

    bool bothPanelsOpen() const
    {
        return windowOfWidth(trayPanelWidth).has_value() && windowOfWidth(detailPanelWidth).has_value();
    }

    QString dialogNamed(const QString& title) const
    {
        return session.run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                       QStringLiteral("--name"), title})
            .trimmed();
    }

    // The program's windows bottom to top, as the window manager stacks them.
    QStringList stacking() const
    {
        const QString line = session.run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
        QStringList ids;
        for (QString id : line.section(QLatin1Char('#'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            const qulonglong value = id.trimmed().toULongLong(&ok, 16);
            if (ok)
                ids.append(QString::number(value));
        }
        return ids;
    }

    static constexpr int firstRowOffset = 150;

    DesktopSession session;
    ApplicationHome home;
    QProcess* app = nullptr;
    QRect icon;
    DesktopSession::Window trayPanel;
    DesktopSession::Window detailPanel;
    std::vector<std::unique_ptr<QProcess>> clipboardOwners;
};

// The pointer goes from the tray panel into the detail panel and away from both without
// any device motion (a remote desktop, an absolute move): leaving through the detail
// panel closes both panels, as leaving through the tray panel does.
TEST_F(TrayPanelsEndToEnd, LeavingThroughTheDetailPanelClosesBothPanels)
{
    ASSERT_TRUE(session.startTray());
    launch({testing::backgroundLaunchArgument});
    copy("apple pie");
    openBothPanels();

    session.warpPointer(detailPanel.frame.center());
    EXPECT_TRUE(testing::nothingHappensWithin([&] { return !bothPanelsOpen(); }, pastTheLongestDwell))
        << "the panels closed with the pointer on the detail panel";
    // Far from both panels and from the tray icon.
    session.warpPointer(QPoint(60, DesktopSession::screenHeight - 40));
    EXPECT_TRUE(waitUntil([&] { return !windowOfWidth(trayPanelWidth) && !windowOfWidth(detailPanelWidth); }, 5000))
        << "the panels stayed open after the pointer left through the detail panel";
}

// With the history window open, Edit from a row of the tray panel (the detail panel
// showing beside it) opens the Edit Copy dialog above both panels with the keyboard:
// Escape closes it. The keyboard then goes back to the panels, which stay open; it does
// not fall to the history window. Under openbox, and without a window manager (where no
// one else gives a new window the keyboard).
class TrayPanelsDialogEndToEnd : public TrayPanelsEndToEnd, public ::testing::WithParamInterface<bool> {
protected:
    bool withWindowManager() const { return GetParam(); }

    // The window with the keyboard: the one the window manager names active, else the X
    // server's input focus.
    QString keyboardWindow() const
    {
        if (withWindowManager())
            return session.activeWindow();
        return session.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus"), QStringLiteral("-f")}).trimmed();
    }
};

TEST_P(TrayPanelsDialogEndToEnd, EditFromTheTrayOpensAboveBothPanelsWithTheKeyboardAndLeavesThemOpen)
{
    // The tray first: a window mapped while openbox is still starting may stay unmapped.
    ASSERT_TRUE(session.startTray());
    if (withWindowManager()) {
        ASSERT_TRUE(session.startWindowManager()) << "openbox is not installed or did not start";
    }
    launch({});
    ASSERT_TRUE(waitUntil([&] { return windowOfWidth(DesktopSession::mainWindowWidth).has_value(); }, 15000))
        << "the history window did not open";
    const QString historyWindow = windowOfWidth(DesktopSession::mainWindowWidth)->id;
    copy("apple pie");
    openBothPanels();

    // The row's actions menu (a right click opens it where the pointer is), then Edit.
    const std::size_t windowsBefore = session.windowsOf(app->processId()).size();
    session.run(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("3")});
    ASSERT_TRUE(waitUntil([&] { return session.windowsOf(app->processId()).size() > windowsBefore; }, 10000))
        << "no actions menu";
    // Preview, Copy, Copy as Plain Text, Edit.
    session.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60"),
                                            QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                                            QStringLiteral("Down"), QStringLiteral("Return")});
    const QString title = QStringLiteral("Edit Copy");
    ASSERT_TRUE(waitUntil([&] { return !dialogNamed(title).isEmpty(); }, 10000)) << "no Edit Copy dialog";
    const QString dialog = dialogNamed(title);

    EXPECT_TRUE(waitUntil([&] { return keyboardWindow() == dialog; }, 10000))
        << "the dialog opened without the keyboard, which is in " << keyboardWindow().toStdString();
    // With the pointer resting on the panel meanwhile, the dialog keeps it.
    EXPECT_TRUE(testing::nothingHappensWithin([&] { return keyboardWindow() != dialog; }, pastTheLongestDwell))
        << "the dialog lost the keyboard to " << keyboardWindow().toStdString();
    if (withWindowManager()) {
        const QStringList stack = stacking();
        EXPECT_GT(stack.indexOf(dialog), stack.indexOf(trayPanel.id)) << "below the tray panel";
        EXPECT_GT(stack.indexOf(dialog), stack.indexOf(detailPanel.id)) << "below the detail panel";
    }
    // A picture to look at: set KELMAR_TRAY_SNAPSHOTS to a folder.
    if (const QString folder = qEnvironmentVariable("KELMAR_TRAY_SNAPSHOTS"); !folder.isEmpty()) {
        EXPECT_TRUE(session.screenshot(folder + QStringLiteral("/tray-edit-over-both-panels-%1.png")
                                                    .arg(withWindowManager() ? QStringLiteral("openbox") : QStringLiteral("no-wm"))));
    }

    session.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(waitUntil([&] { return dialogNamed(title).isEmpty(); }, 10000)) << "Escape left the dialog open";
    EXPECT_TRUE(testing::nothingHappensWithin([&] { return !bothPanelsOpen(); }, pastTheLongestDwell))
        << "the panels closed with the dialog";
    const auto panelsHaveTheKeyboard = [&] {
        const QString active = keyboardWindow();
        return active == trayPanel.id || active == detailPanel.id;
    };
    EXPECT_TRUE(waitUntil(panelsHaveTheKeyboard, 10000))
        << "the keyboard went to " << keyboardWindow().toStdString() << " (the history window is "
        << historyWindow.toStdString() << ")";
    EXPECT_FALSE(home.loggedAPaintingFault(app->processId()));
}

INSTANTIATE_TEST_SUITE_P(Desktops, TrayPanelsDialogEndToEnd, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("UnderOpenbox") : std::string("WithoutAWindowManager");
                         });

} // namespace
} // namespace kelmar
