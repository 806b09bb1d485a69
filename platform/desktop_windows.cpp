#include "platform/desktop_windows.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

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
    if (!handle || !handle->isVisible()) {
        // The window's own property, what it shows when it is mapped next. It holds
        // nothing else worth keeping: a window manager drops it when the window is
        // hidden, and the toolkit adds its own states (above others, full screen...) to
        // what it finds there as it maps the window. So it is written without being read,
        // which would wait for the X server at every showing of the panels.
        const uint32_t atoms[] = {skipTaskbar, skipPager};
        if (skip)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, 2, atoms);
        else
            xcb_delete_property(c, id, state);
        xcb_flush(c);
        return;
    }
    if (hasWindowManager(c)) {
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
        xcb_flush(c);
        return;
    }
    // A mapped window in a session without a window manager keeps its property as it is:
    // the other states in it stay.
    std::vector<uint32_t> atoms = cardinals(c, id, state, XCB_ATOM_ATOM);
    std::erase_if(atoms, [&](uint32_t a) { return a == skipTaskbar || a == skipPager; });
    if (skip) {
        atoms.push_back(skipTaskbar);
        atoms.push_back(skipPager);
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, static_cast<uint32_t>(atoms.size()),
                        atoms.data());
    xcb_flush(c);
}

std::optional<std::uint32_t> activeWindow()
{
    return ActiveWindowQuestion().answer();
}

// The three requests go out together; which answer counts is decided when they are read.
struct ActiveWindowQuestion::Asked {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_NONE;
    xcb_get_property_cookie_t windowManager{};
    xcb_get_property_cookie_t active{};
    xcb_get_input_focus_cookie_t focus{};
};

ActiveWindowQuestion::ActiveWindowQuestion()
{
    xcb_connection_t* c = connection();
    if (!c)
        return;
    const xcb_window_t root = rootWindow(c);
    const xcb_atom_t check = atom(c, "_NET_SUPPORTING_WM_CHECK");
    const xcb_atom_t active = atom(c, "_NET_ACTIVE_WINDOW");
    asked_ = std::make_unique<Asked>();
    asked_->connection = c;
    asked_->root = root;
    asked_->windowManager = xcb_get_property(c, 0, root, check, XCB_ATOM_WINDOW, 0, 1);
    asked_->active = xcb_get_property(c, 0, root, active, XCB_ATOM_WINDOW, 0, 1);
    asked_->focus = xcb_get_input_focus(c);
}

ActiveWindowQuestion::~ActiveWindowQuestion()
{
    if (!asked_)
        return;
    xcb_discard_reply(asked_->connection, asked_->windowManager.sequence);
    xcb_discard_reply(asked_->connection, asked_->active.sequence);
    xcb_discard_reply(asked_->connection, asked_->focus.sequence);
}

std::optional<std::uint32_t> ActiveWindowQuestion::answer()
{
    const std::unique_ptr<Asked> asked = std::move(asked_);
    if (!asked)
        return std::nullopt;
    xcb_connection_t* c = asked->connection;
    const auto firstWindow = [](const Reply<xcb_get_property_reply_t>& reply) -> std::optional<uint32_t> {
        if (!reply || reply->format != 32 || reply->type != XCB_ATOM_WINDOW || xcb_get_property_value_length(reply.get()) < 4)
            return std::nullopt;
        return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    };
    Reply<xcb_get_property_reply_t> windowManager(xcb_get_property_reply(c, asked->windowManager, nullptr));
    Reply<xcb_get_property_reply_t> active(xcb_get_property_reply(c, asked->active, nullptr));
    Reply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, asked->focus, nullptr));
    // A window manager that follows the conventions announces itself on the root window.
    if (firstWindow(windowManager)) {
        const std::optional<uint32_t> window = firstWindow(active);
        if (!window || *window == XCB_NONE)
            return std::nullopt;
        return window;
    }
    // Without a window manager the X server's input focus is the active window.
    if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus->focus == asked->root)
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

namespace {

// Follows the compositing manager: asked once, then told by XFIXES whenever the
// compositor's selection (_NET_WM_CM_S0) changes hands. Lives with the application.
class CompositorWatch final : public QObject, public QAbstractNativeEventFilter {
public:
    CompositorWatch(xcb_connection_t* c, xcb_atom_t selection, uint8_t ownerNotice)
        : QObject(qGuiApp), selection_(selection), ownerNotice_(ownerNotice)
    {
        // Asked for before the owner is read, so that no change in between goes unheard.
        xcb_xfixes_select_selection_input(c, rootWindow(c), selection,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                              | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                              | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        Reply<xcb_get_selection_owner_reply_t> reply(
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
        running_ = reply && reply->owner != XCB_NONE;
        qGuiApp->installNativeEventFilter(this);
    }
    ~CompositorWatch() override
    {
        if (qGuiApp)
            qGuiApp->removeNativeEventFilter(this);
    }

    bool running() const { return running_; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != ownerNotice_)
            return false;
        const auto* notice = static_cast<const xcb_xfixes_selection_notify_event_t*>(message);
        if (notice->selection == selection_)
            running_ = notice->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && notice->owner != XCB_NONE;
        return false;
    }

private:
    xcb_atom_t selection_;
    uint8_t ownerNotice_;
    bool running_ = false;
};

} // namespace

bool hasCompositingManager()
{
    xcb_connection_t* c = connection();
    if (!c)
        return false;
    static QPointer<CompositorWatch> watch;
    if (watch)
        return watch->running();
    const xcb_atom_t selection = atom(c, "_NET_WM_CM_S0");
    if (selection == XCB_ATOM_NONE)
        return false;
    // Qt asked for XFIXES on its connection; without it the owner is asked every time.
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present) {
        Reply<xcb_get_selection_owner_reply_t> reply(
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
        return reply && reply->owner != XCB_NONE;
    }
    watch = new CompositorWatch(c, selection, static_cast<uint8_t>(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY));
    return watch->running();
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
