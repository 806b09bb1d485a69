/*
 * Names the application owning the X11 active window. localizedName finds Qt's X connection;
 * activeWindow reads the root's _NET_ACTIVE_WINDOW and that window's WM_CLASS, WM_CLIENT_MACHINE
 * and _NET_WM_PID; activeWindowOfProperties keeps the pid only for a window of this host; the
 * program path and class names are then looked up in the shared desktop entry catalog. Each X
 * reply is held in an XcbReply, released with free().
 */
#include "platform/frontmost_application.h"

#include "platform/desktop_entry_catalog.h"
#include "platform/process_handle.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <climits>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <memory>
#include <unistd.h>

namespace kelmar {
namespace {

struct FreeDeleter {
    // XCB hands replies over as malloc'd memory for the caller to free.
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    // With only_if_exists set, a name the server never interned yields XCB_ATOM_NONE instead of a
    // new atom, and property then asks nothing.
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 1, static_cast<uint16_t>(strlen(name)), name);
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// A property of a window; none when it is missing, of another type or the window is gone.
XcbReply<xcb_get_property_reply_t> property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name,
                                            xcb_atom_t type, uint32_t longLength)
{
    if (name == XCB_ATOM_NONE)
        return nullptr;
    // longLength counts 32-bit units: 256 asks for at most 1024 bytes, and a longer value comes
    // back cut.
    const xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, window, name, type, 0, longLength);
    xcb_generic_error_t* error = nullptr;
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, &error));
    // The error, set for instance when the window is gone, is only freed: the missing reply
    // already means no property.
    std::free(error);
    if (!reply || reply->type != type || xcb_get_property_value_length(reply.get()) <= 0)
        return nullptr;
    return reply;
}

std::optional<uint32_t> cardinal32(const xcb_get_property_reply_t* reply)
{
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply) < 4)
        return std::nullopt;
    // Only the first 32-bit item is read; the check for at least 4 bytes ensures it is there.
    return *static_cast<const uint32_t*>(xcb_get_property_value(reply));
}

// The bytes of a STRING property; empty when it is missing or not of 8-bit characters.
QByteArrayView stringBytes(const xcb_get_property_reply_t* reply)
{
    if (!reply || reply->format != 8)
        return {};
    // The view points into the reply and lasts only as long as it; activeWindow keeps its replies
    // alive until the call using the views returns.
    return QByteArrayView(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
}

// The NUL-separated Latin-1 strings of a STRING property's bytes.
QStringList latin1Strings(QByteArrayView bytes)
{
    QStringList strings;
    // A WM_CLASS of "xterm\0XTerm\0" gives ["xterm", "XTerm"]; empty parts, such as the one after
    // a trailing NUL, are dropped.
    for (const QByteArray& part : bytes.toByteArray().split('\0'))
        if (!part.isEmpty())
            strings.append(QString::fromLatin1(part));
    return strings;
}

QString hostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    // Passing one byte less than the zero-filled buffer keeps its last byte NUL even when the name
    // is cut.
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return QString::fromLatin1(name);
}

} // namespace

std::optional<QString> FrontmostApplication::localizedName()
{
    // qGuiApp is null without a QGuiApplication, and the X11 interface is null when Qt runs on
    // another platform.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return std::nullopt;
    return localizedName(x11->connection());
}

std::optional<QString> FrontmostApplication::localizedName(xcb_connection_t* connection)
{
    const auto window = activeWindow(connection);
    if (!window)
        return std::nullopt;
    const QString executable = window->pid ? executablePath(*window->pid) : QString();
    // With neither a program path nor a class name there is nothing to find a desktop entry by.
    if (executable.isEmpty() && window->windowClasses.isEmpty())
        return std::nullopt;
    const auto entry = DesktopEntryCatalog::shared().findRunningApplication(executable, window->windowClasses);
    if (!entry || entry->name.isEmpty())
        return std::nullopt;
    return entry->name;
}

std::optional<FrontmostApplication::ActiveWindow> FrontmostApplication::activeWindow(xcb_connection_t* connection)
{
    if (!connection || xcb_connection_has_error(connection))
        return std::nullopt;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return std::nullopt;

    const auto active = cardinal32(
        property(connection, screen->root, internAtom(connection, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 1).get());
    if (!active || *active == XCB_WINDOW_NONE)
        return std::nullopt;
    const xcb_window_t window = *active;

    const auto windowClass = property(connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256);
    const auto machine = property(connection, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 64);
    const auto pid = property(connection, window, internAtom(connection, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 1);
    return activeWindowOfProperties(stringBytes(windowClass.get()), stringBytes(machine.get()), cardinal32(pid.get()),
                                    hostName());
}

FrontmostApplication::ActiveWindow FrontmostApplication::activeWindowOfProperties(QByteArrayView windowClass,
                                                                                  QByteArrayView clientMachine,
                                                                                  std::optional<quint32> pid,
                                                                                  const QString& hostName)
{
    ActiveWindow result;
    result.windowClasses = latin1Strings(windowClass);
    // A process number means something here only for a window of a program on this
    // machine; a window shown from another host keeps just its class names.
    const QStringList machine = latin1Strings(clientMachine);
    // A window stating no machine counts as local; otherwise its first machine string must equal
    // this host's name exactly. A pid of 0 is not kept.
    const bool local = machine.isEmpty() || machine.first() == hostName;
    if (local && pid && *pid > 0)
        result.pid = *pid;
    return result;
}

QString FrontmostApplication::executablePath(qint64 pid)
{
    // A 32-bit unsigned _NET_WM_PID such as 4294967295 exceeds pid_t's maximum and is refused
    // before the cast.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return {};
    const auto path = processExecutablePath(static_cast<pid_t>(pid));
    return path ? *path : QString();
}

} // namespace kelmar
