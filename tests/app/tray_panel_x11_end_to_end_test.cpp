// The tray panel of the real program as the X server sees it, opening after opening: where
// it hangs, what it tells the taskbar and how it cuts its corners, as the tray and the
// compositor come and go meanwhile (the program learns of them without asking the X server
// at each opening).
#include "desktop_session.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace kelmar {
namespace {

using testing::ApplicationHome;
using testing::DesktopSession;
using testing::waitUntil;

// Stands in for a compositing manager: it owns the compositor's selection of screen 0 until
// its standard input closes.
const char* const compositorStandIn = R"(
import ctypes, sys
x = ctypes.CDLL('libX11.so.6')
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XCreateSimpleWindow.restype = ctypes.c_ulong
x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
x.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
x.XGetSelectionOwner.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
display = x.XOpenDisplay(None)
selection = x.XInternAtom(display, b'_NET_WM_CM_S0', 0)
window = x.XCreateSimpleWindow(display, x.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)
x.XSetSelectionOwner(display, selection, window, 0)
x.XSync(display, 0)
print('owner' if x.XGetSelectionOwner(display, selection) == window else 'refused', flush=True)
sys.stdin.read()
)";

class TrayPanelX11EndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(testing::applicationProgram()).isExecutable()) << "build KelmarClipboard first";
        ASSERT_TRUE(session.failure().isEmpty()) << qPrintable(session.failure());
        ASSERT_TRUE(session.startTray());
        app = home.start(session, {testing::backgroundLaunchArgument});
        ASSERT_TRUE(home.waitForLaunch(app));
        ASSERT_TRUE(waitUntil([&] { return icon().has_value(); }, 10000)) << "no tray icon";
    }

    std::optional<DesktopSession::Window> icon() const { return session.windowOfWidth(app->processId(), 64, false); }
    std::optional<DesktopSession::Window> panel() const
    {
        return session.windowOfWidth(app->processId(), DesktopSession::trayPanelWidth);
    }

    // Opens the panel with a click on the icon, hands it to `look` and closes it with
    // another click; false when it did not open or close.
    bool openAndClose(const std::function<void(const DesktopSession::Window&)>& look)
    {
        session.click(icon()->frame.center());
        if (!waitUntil([&] { return panel().has_value(); }, 10000))
            return false;
        look(*panel());
        session.click(icon()->frame.center());
        return waitUntil([&] { return !panel().has_value(); }, 10000);
    }

    // Whether the open panel has its corners cut (a window shape); none when it did not open.
    std::optional<bool> cornersCut()
    {
        std::optional<bool> cut;
        if (!openAndClose([&](const DesktopSession::Window& window) {
                const QString shape = session.run(QStringLiteral("xwininfo"), {QStringLiteral("-shape"), QStringLiteral("-id"), window.id});
                if (shape.contains(QStringLiteral("Window shape extents")))
                    cut = true;
                else if (shape.contains(QStringLiteral("No window shape defined")))
                    cut = false;
            }))
            return std::nullopt;
        return cut;
    }

    DesktopSession session;
    ApplicationHome home;
    QProcess* app = nullptr;
};

// Every opening hangs the panel from the icon where the click found it, also after the
// tray moved the icon, and keeps it out of the taskbar with the states the toolkit adds.
TEST_F(TrayPanelX11EndToEnd, EveryOpeningHangsThePanelFromTheIconWhereverTheTrayPutIt)
{
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        const QRect at = icon()->frame;
        ASSERT_TRUE(openAndClose([&](const DesktopSession::Window& window) {
            EXPECT_EQ(window.frame.top(), at.bottom() + 1);
            EXPECT_EQ(window.frame.right(), DesktopSession::screenWidth - 1);
            const QString state = session.run(QStringLiteral("xprop"), {QStringLiteral("-id"), window.id, QStringLiteral("_NET_WM_STATE")});
            EXPECT_TRUE(state.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR"))) << qPrintable(state);
            EXPECT_TRUE(state.contains(QStringLiteral("_NET_WM_STATE_ABOVE"))) << qPrintable(state);
        }));
    }

    // The tray starts again at the left: the icon goes with it.
    ASSERT_TRUE(session.startTray(QStringLiteral("left")));
    ASSERT_TRUE(waitUntil([&] { return icon() && icon()->frame.left() < DesktopSession::screenWidth / 2; }, 10000))
        << "the icon did not move into the new tray";
    const QRect moved = icon()->frame;
    ASSERT_TRUE(openAndClose([&](const DesktopSession::Window& window) {
        EXPECT_EQ(window.frame.top(), moved.bottom() + 1);
        EXPECT_EQ(window.frame.left(), 0);
    }));
}

// Without a compositor the panel cuts its rounded corners off (they cannot be see-through);
// with one it keeps them whole. A compositor starting or ending while the program runs
// counts from the next opening.
TEST_F(TrayPanelX11EndToEnd, ThePanelCutsItsCornersOnlyWhileNoCompositorRuns)
{
    EXPECT_EQ(cornersCut(), std::optional<bool>(true));

    QProcess compositor;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), session.display());
    compositor.setProcessEnvironment(environment);
    compositor.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(compositorStandIn)});
    ASSERT_TRUE(compositor.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return compositor.readAllStandardOutput().contains("owner"); }, 10000))
        << "the stand-in compositor did not take the selection";
    EXPECT_TRUE(waitUntil([&] { return cornersCut() == std::optional<bool>(false); }, 20000))
        << "the panel did not see the compositor come";

    compositor.closeWriteChannel();
    ASSERT_TRUE(compositor.waitForFinished(10000));
    EXPECT_TRUE(waitUntil([&] { return cornersCut() == std::optional<bool>(true); }, 20000))
        << "the panel did not see the compositor go";
}

} // namespace
} // namespace kelmar
