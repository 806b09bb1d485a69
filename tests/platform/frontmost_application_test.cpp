// The active window's application, asked of the X server that the tests run under.
#include "platform/frontmost_application.h"
#include "support/temporary_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstring>
#include <unistd.h>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;

// Interns the name, creating the atom if needed since only_if_exists is 0. Returns 0 if there is
// no reply. The reply is freed with free, as xcb requires.
xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    auto* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : 0;
    std::free(reply);
    return result;
}

// Replaces the property. length counts items of the given format, so it is 32-bit values for
// format 32 and bytes for format 8.
void setProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type, uint8_t format,
                 const void* data, uint32_t length)
{
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, name, type, format, length, data);
}

TEST(FrontmostApplication, NoneWithoutAnX11Session)
{
    // The test program runs on Qt's offscreen platform.
    EXPECT_EQ(FrontmostApplication::localizedName(), std::nullopt);
    // Under the offscreen platform there is no X connection, and passing a null connection also
    // gives no name.
    EXPECT_EQ(FrontmostApplication::localizedName(nullptr), std::nullopt);
    EXPECT_EQ(FrontmostApplication::executablePath(0), QString());
    // Process number 0 gives an empty path. This process's own number gives its canonical
    // executable path, which is what the desktop entry below relies on.
    EXPECT_EQ(FrontmostApplication::executablePath(::getpid()),
              QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
}

// One test: the root window's _NET_ACTIVE_WINDOW is shared by everything on the display.
TEST(FrontmostApplication, ActiveWindowLeadsToItsDesktopEntry)
{
    // Skipped rather than failed when no X display is available.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (DISPLAY)";
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_atom_t active = atom(connection, "_NET_ACTIVE_WINDOW");
    const xcb_atom_t wmPid = atom(connection, "_NET_WM_PID");

    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const uint32_t pid = static_cast<uint32_t>(::getpid());
    setProperty(connection, window, wmPid, XCB_ATOM_CARDINAL, 32, &pid, 1);
    // WM_CLASS holds the instance name, then the class name, each ended by a zero byte. sizeof
    // includes the literal's final zero, so both parts are ended.
    const char classes[] = "probe-instance\0Probe-Class";
    setProperty(connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, classes, sizeof classes);

    const auto makeActive = [&](xcb_window_t which) {
        setProperty(connection, screen->root, active, XCB_ATOM_WINDOW, 32, &which, 1);
        xcb_flush(connection);
    };

    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    const QString applications = testing::TemporaryHome::path() + "/.local/share/applications";
    ASSERT_TRUE(QDir().mkpath(applications));
    QFile entry(applications + "/kelmar-probe.desktop");
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // The entry's Exec names this test program, so the window's process, through its executable,
    // can lead to this entry and its Name.
    entry.write(("[Desktop Entry]\nType=Application\nName=Kelmar Probe\nExec=" + self + " --run\n").toUtf8());
    entry.close();

    makeActive(window);
    const auto found = FrontmostApplication::activeWindow(connection);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->pid, std::optional<qint64>(pid));
    EXPECT_EQ(found->windowClasses, (QStringList{u"probe-instance"_s, u"Probe-Class"_s}));
    EXPECT_EQ(FrontmostApplication::localizedName(connection), std::optional<QString>(u"Kelmar Probe"_s));

    // A window shown from another machine: its process number means nothing here.
    const char elsewhere[] = "some-other-host.invalid";
    // The length leaves out the final zero byte. A window from another machine has its process
    // number dropped, so no name can be found either.
    setProperty(connection, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8, elsewhere, sizeof elsewhere - 1);
    xcb_flush(connection);
    EXPECT_EQ(FrontmostApplication::activeWindow(connection)->pid, std::nullopt);
    EXPECT_EQ(FrontmostApplication::localizedName(connection), std::nullopt);

    // No active window, or one that is gone.
    makeActive(XCB_WINDOW_NONE);
    // With the root property set to no window, there is no active window to report.
    EXPECT_EQ(FrontmostApplication::activeWindow(connection), std::nullopt);
    xcb_destroy_window(connection, window);
    // The active window now names a destroyed window, so no name can be read for it.
    makeActive(window);
    EXPECT_EQ(FrontmostApplication::localizedName(connection), std::nullopt);

    // Deletes the root window's active-window property so that later clients on the same display
    // do not see the destroyed window's ID.
    xcb_delete_property(connection, screen->root, active);
    xcb_flush(connection);
    xcb_disconnect(connection);
}

} // namespace
} // namespace kelmar
