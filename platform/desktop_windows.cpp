#include "platform/desktop_windows.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QHash>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace kelmar::DesktopWindows {
namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

xcb_connection_t* connection()
{
    auto* application = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return application ? application->connection() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t* c)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    return screens.rem > 0 ? screens.data->root : XCB_NONE;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    static QHash<QByteArray, xcb_atom_t> known;
    const QByteArray key(name);
    if (const auto found = known.constFind(key); found != known.constEnd())
        return *found;
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(key.size()), name), nullptr));
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    if (value != XCB_ATOM_NONE)
        known.insert(key, value);
    return value;
}

// The 32-bit values of a window property of the given type; empty when absent.
std::vector<uint32_t> cardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 4096), nullptr));
    if (!reply || reply->format != 32 || reply->type != type)
        return {};
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<uint32_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

bool hasAtom(const std::vector<uint32_t>& atoms, xcb_atom_t wanted)
{
    for (const uint32_t a : atoms)
        if (a == wanted)
            return true;
    return false;
}

// A window manager that follows the conventions announces itself on the root window.
bool hasWindowManager(xcb_connection_t* c)
{
    return !cardinals(c, rootWindow(c), atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW).empty();
}

} // namespace

std::uint32_t windowId(QWidget* window)
{
    if (!window || !connection())
        return 0;
    return static_cast<std::uint32_t>(window->window()->winId());
}

void setSkipTaskbar(QWidget* window, bool skip)
{
    xcb_connection_t* c = connection();
    if (!c || !window)
        return;
    const xcb_window_t id = static_cast<xcb_window_t>(window->window()->winId());
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t skipPager = atom(c, "_NET_WM_STATE_SKIP_PAGER");
    if (state == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE || skipPager == XCB_ATOM_NONE)
        return;

    const QWindow* handle = window->window()->windowHandle();
    if (handle && handle->isVisible()) {
        // A mapped window asks the window manager (EWMH: _NET_WM_STATE client message).
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = id;
        event.type = state;
        event.data.data32[0] = skip ? 1 : 0; // add or remove
        event.data.data32[1] = skipTaskbar;
        event.data.data32[2] = skipPager;
        event.data.data32[3] = 1; // an ordinary application asks
        xcb_send_event(c, 0, rootWindow(c),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    }
    // The window's own property: what an unmapped window shows when it is mapped next,
    // and what a session without a window manager keeps.
    std::vector<uint32_t> atoms = cardinals(c, id, state, XCB_ATOM_ATOM);
    std::erase_if(atoms, [&](uint32_t a) { return a == skipTaskbar || a == skipPager; });
    if (skip) {
        atoms.push_back(skipTaskbar);
        atoms.push_back(skipPager);
    }
    const bool mapped = handle && handle->isVisible();
    if (!mapped || !hasWindowManager(c))
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, static_cast<uint32_t>(atoms.size()),
                            atoms.data());
    xcb_flush(c);
}

std::optional<std::uint32_t> activeWindow()
{
    xcb_connection_t* c = connection();
    if (!c)
        return std::nullopt;
    if (hasWindowManager(c)) {
        const std::vector<uint32_t> active = cardinals(c, rootWindow(c), atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
        if (active.empty() || active.front() == XCB_NONE)
            return std::nullopt;
        return active.front();
    }
    // Without a window manager the X server's input focus is the active window.
    Reply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus->focus == rootWindow(c))
        return std::nullopt;
    return focus->focus;
}

bool activate(std::uint32_t window)
{
    xcb_connection_t* c = connection();
    if (!c || window == XCB_NONE)
        return false;
    const xcb_window_t root = rootWindow(c);
    if (!hasWindowManager(c)) {
        // The window itself takes the focus, if it is still there and mapped (an error of
        // this request comes back here, not to the toolkit's event queue).
        xcb_generic_error_t* error = nullptr;
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), &error));
        std::free(error);
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            return false;
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
        xcb_flush(c);
        return true;
    }
    // A window that went away is not asked for.
    if (!hasAtom(cardinals(c, root, atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW), window))
        return false;
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(c, "_NET_ACTIVE_WINDOW");
    // Source 2: asked on the user's behalf (as a pager or taskbar asks), so the window
    // manager does not take it for an application stealing the focus.
    event.data.data32[0] = 2;
    event.data.data32[1] = XCB_CURRENT_TIME;
    const std::vector<uint32_t> active = cardinals(c, root, atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    event.data.data32[2] = active.empty() ? XCB_NONE : active.front();
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
    return true;
}

bool skipsTaskbar(QWidget* window)
{
    xcb_connection_t* c = connection();
    if (!c || !window)
        return false;
    const xcb_window_t id = static_cast<xcb_window_t>(window->window()->winId());
    return hasAtom(cardinals(c, id, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM), atom(c, "_NET_WM_STATE_SKIP_TASKBAR"));
}

bool hasCompositingManager()
{
    xcb_connection_t* c = connection();
    if (!c)
        return false;
    const xcb_atom_t selection = atom(c, "_NET_WM_CM_S0");
    if (selection == XCB_ATOM_NONE)
        return false;
    Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return reply && reply->owner != XCB_NONE;
}

std::vector<OnScreenWindow> onScreenWindows()
{
    xcb_connection_t* c = connection();
    if (!c)
        return {};
    const xcb_window_t root = rootWindow(c);
    if (root == XCB_NONE)
        return {};

    std::vector<uint32_t> clients = cardinals(c, root, atom(c, "_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    if (clients.empty()) {
        // No window manager keeps a list: the top-level windows themselves, bottom to top.
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            clients.assign(children, children + xcb_query_tree_children_length(tree.get()));
        }
    }

    const xcb_atom_t type = atom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t typeNormal = atom(c, "_NET_WM_WINDOW_TYPE_NORMAL");
    const xcb_atom_t typeDialog = atom(c, "_NET_WM_WINDOW_TYPE_DIALOG");
    const xcb_atom_t typeUtility = atom(c, "_NET_WM_WINDOW_TYPE_UTILITY");
    const xcb_atom_t typeDesktop = atom(c, "_NET_WM_WINDOW_TYPE_DESKTOP");
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const xcb_atom_t hidden = atom(c, "_NET_WM_STATE_HIDDEN");
    const xcb_atom_t pid = atom(c, "_NET_WM_PID");
    const xcb_atom_t opacity = atom(c, "_NET_WM_WINDOW_OPACITY");

    std::vector<OnScreenWindow> windows;
    for (const uint32_t id : clients) {
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
            continue;
        if (hasAtom(cardinals(c, id, state, XCB_ATOM_ATOM), hidden))
            continue;
        Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
        Reply<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, root, 0, 0), nullptr));
        if (!geometry || !origin)
            continue;

        OnScreenWindow window;
        window.windowId = id;
        window.bounds = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        if (const auto values = cardinals(c, id, pid, XCB_ATOM_CARDINAL); !values.empty())
            window.processId = values.front();
        if (const auto values = cardinals(c, id, opacity, XCB_ATOM_CARDINAL); !values.empty())
            window.alpha = static_cast<double>(values.front()) / 4294967295.0;
        const std::vector<uint32_t> types = cardinals(c, id, type, XCB_ATOM_ATOM);
        window.isDesktop = hasAtom(types, typeDesktop);
        const bool ordinary = types.empty() || hasAtom(types, typeNormal) || hasAtom(types, typeDialog)
                              || hasAtom(types, typeUtility);
        window.layer = ordinary && !attributes->override_redirect ? 0 : 1;
        windows.push_back(window);
    }
    return windows;
}

} // namespace kelmar::DesktopWindows
