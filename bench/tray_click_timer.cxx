// Times a tray opening as a user meets it: a click on a program's tray icon, sent through
// the X server's XTEST extension, until the program's window is mapped (and drawn). Not a
// benchmark itself: bench/tray_open_vs_copyq.sh drives it for each opening.
//
//   kelmar_tray_click_timer icon CLASS            the centre of CLASS's icon in the tray: "X Y"
//   kelmar_tray_click_timer move X Y              moves the pointer there
//   kelmar_tray_click_timer open CLASS X Y [MS]   clicks at X Y and waits up to MS (2000) for
//                                                 a window of CLASS to be mapped: prints
//                                                 "MAP DRAWN" in milliseconds after the press
//   kelmar_tray_click_timer close CLASS X Y [MS]  clicks at X Y and waits for that window to
//                                                 be unmapped: prints the milliseconds
//   kelmar_tray_click_timer shown CLASS           prints how many windows of CLASS are mapped
//
// CLASS is either part of a window's WM_CLASS. Windows the window manager does not
// manage (tooltips, menus) are left out, and so are windows embedded in others (tray
// icons). The clock starts as the press is sent; MAP is when the X server reported the
// window mapped, DRAWN when the program's drawing had covered all of it (the DAMAGE
// extension's bounding box of everything drawn since the map), "-" when that did not
// happen within the wait (5 s at most after the map). Without a window manager (the set-up of the script) a
// top-level window is a child of the root window.
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

using Clock = std::chrono::steady_clock;

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "kelmar_tray_click_timer: %s\n", what);
    std::exit(1);
}

bool hasClass(xcb_connection_t* c, xcb_window_t window, const std::string& wanted)
{
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr));
    if (!reply || reply->format != 8)
        return false;
    const char* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
    const int length = xcb_get_property_value_length(reply.get());
    // Instance and class, each ended by a zero byte.
    for (int start = 0; start < length;) {
        const int end = start + int(strnlen(value + start, size_t(length - start)));
        if (wanted.size() == size_t(end - start) && strncasecmp(value + start, wanted.c_str(), wanted.size()) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

std::vector<xcb_window_t> children(xcb_connection_t* c, xcb_window_t window)
{
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    if (!tree)
        return {};
    const xcb_window_t* list = xcb_query_tree_children(tree.get());
    return std::vector<xcb_window_t>(list, list + xcb_query_tree_children_length(tree.get()));
}

struct Attributes {
    bool viewable = false;
    bool overrideRedirect = false;
};

Attributes attributesOf(xcb_connection_t* c, xcb_window_t window)
{
    Reply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    if (!reply)
        return {};
    return {reply->map_state == XCB_MAP_STATE_VIEWABLE, reply->override_redirect != 0};
}

// The program's own top-level windows (tooltips and menus left out).
std::vector<xcb_window_t> topLevels(xcb_connection_t* c, xcb_window_t root, const std::string& wanted)
{
    std::vector<xcb_window_t> found;
    for (const xcb_window_t window : children(c, root))
        if (!attributesOf(c, window).overrideRedirect && hasClass(c, window, wanted))
            found.push_back(window);
    return found;
}

// The program's tray icon: a small window of its class embedded below another program's.
std::optional<xcb_window_t> findIcon(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, const std::string& wanted)
{
    for (const xcb_window_t child : children(c, window)) {
        if (window != root && hasClass(c, child, wanted) && attributesOf(c, child).viewable) {
            Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, child), nullptr));
            if (geometry && geometry->width <= 64 && geometry->height <= 64)
                return child;
        }
        if (const auto below = findIcon(c, root, child, wanted))
            return below;
    }
    return std::nullopt;
}

void fakeInput(xcb_connection_t* c, uint8_t type, uint8_t detail, xcb_window_t root, int16_t x = 0, int16_t y = 0)
{
    xcb_test_fake_input(c, type, detail, XCB_CURRENT_TIME, root, x, y, 0);
}

// Waits for the X server to have handled everything sent so far.
void sync(xcb_connection_t* c)
{
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// The next event, or none once the deadline has passed.
Reply<xcb_generic_event_t> nextEvent(xcb_connection_t* c, Clock::time_point deadline)
{
    for (;;) {
        if (xcb_generic_event_t* event = xcb_poll_for_event(c))
            return Reply<xcb_generic_event_t>(event);
        if (xcb_connection_has_error(c))
            fail("the X connection broke");
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return nullptr;
        pollfd readable{xcb_get_file_descriptor(c), POLLIN, 0};
        const timespec wait{time_t(left / 1'000'000), long(left % 1'000'000) * 1000};
        ppoll(&readable, 1, &wait, nullptr);
    }
}

// Watches the root's children being mapped and unmapped, drops the events before it, then
// clicks at (x, y); returns when the button went down.
Clock::time_point watchTopLevelsAndClick(xcb_connection_t* c, xcb_window_t root, int16_t x, int16_t y)
{
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    sync(c);
    while (Reply<xcb_generic_event_t>(xcb_poll_for_event(c))) {
    }
    fakeInput(c, XCB_MOTION_NOTIFY, 0, root, x, y);
    const Clock::time_point pressed = Clock::now();
    fakeInput(c, XCB_BUTTON_PRESS, 1, root);
    fakeInput(c, XCB_BUTTON_RELEASE, 1, root);
    xcb_flush(c);
    return pressed;
}

int open(xcb_connection_t* c, xcb_window_t root, const std::string& wanted, int16_t x, int16_t y, int timeout)
{
    const xcb_query_extension_reply_t* damageExtension = xcb_get_extension_data(c, &xcb_damage_id);
    if (!damageExtension || !damageExtension->present)
        fail("the X server has no DAMAGE extension");
    std::free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));

    // Every window the program has now is watched for drawing from the start, so nothing
    // drawn right after the map is missed.
    std::map<xcb_window_t, xcb_damage_damage_t> damages;
    const auto watchDrawing = [&](xcb_window_t window) {
        if (damages.count(window))
            return;
        const xcb_damage_damage_t damage = xcb_generate_id(c);
        xcb_damage_create(c, damage, window, XCB_DAMAGE_REPORT_LEVEL_BOUNDING_BOX);
        damages[window] = damage;
    };
    for (const xcb_window_t window : topLevels(c, root, wanted)) {
        if (attributesOf(c, window).viewable)
            fail("a window of that class is mapped already");
        watchDrawing(window);
    }
    const Clock::time_point pressed = watchTopLevelsAndClick(c, root, x, y);

    Clock::time_point deadline = pressed + std::chrono::milliseconds(timeout);
    std::optional<xcb_window_t> shown;
    std::optional<double> mappedAfter;
    std::optional<double> drawnAfter;
    int width = 0;
    int height = 0;
    const uint8_t damageNotify = damageExtension->first_event + XCB_DAMAGE_NOTIFY;
    while (!drawnAfter) {
        Reply<xcb_generic_event_t> event = nextEvent(c, deadline);
        if (!event)
            break;
        const Clock::time_point at = Clock::now();
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_MAP_NOTIFY && !shown) {
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
            if (map->event != root || map->override_redirect || !hasClass(c, map->window, wanted))
                continue;
            shown = map->window;
            mappedAfter = millisecondsBetween(pressed, at);
            // A window that is never drawn all over (a part kept see-through) does not
            // hold the wait up for long.
            deadline = std::min(deadline, at + std::chrono::seconds(5));
            watchDrawing(map->window);
            Reply<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(c, xcb_get_geometry(c, map->window), nullptr));
            if (geometry)
                width = geometry->width, height = geometry->height;
        } else if (type == damageNotify && shown) {
            const auto* damage = reinterpret_cast<const xcb_damage_notify_event_t*>(event.get());
            if (damage->drawable == *shown && damage->area.width >= width && damage->area.height >= height)
                drawnAfter = millisecondsBetween(pressed, at);
        }
    }
    for (const auto& [window, damage] : damages)
        xcb_damage_destroy(c, damage);
    xcb_flush(c);
    if (!mappedAfter) {
        std::fprintf(stderr, "kelmar_tray_click_timer: no window of class %s was mapped within %d ms\n",
                     wanted.c_str(), timeout);
        return 1;
    }
    if (drawnAfter)
        std::printf("%.3f %.3f\n", *mappedAfter, *drawnAfter);
    else
        std::printf("%.3f -\n", *mappedAfter);
    return 0;
}

int close(xcb_connection_t* c, xcb_window_t root, const std::string& wanted, int16_t x, int16_t y, int timeout)
{
    const Clock::time_point pressed = watchTopLevelsAndClick(c, root, x, y);
    const Clock::time_point deadline = pressed + std::chrono::milliseconds(timeout);
    while (Reply<xcb_generic_event_t> event = nextEvent(c, deadline)) {
        if ((event->response_type & 0x7f) != XCB_UNMAP_NOTIFY)
            continue;
        const auto* unmap = reinterpret_cast<const xcb_unmap_notify_event_t*>(event.get());
        if (unmap->event == root && !attributesOf(c, unmap->window).overrideRedirect && hasClass(c, unmap->window, wanted)) {
            std::printf("%.3f\n", millisecondsBetween(pressed, Clock::now()));
            return 0;
        }
    }
    std::fprintf(stderr, "kelmar_tray_click_timer: no window of class %s was unmapped within %d ms\n", wanted.c_str(),
                 timeout);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s icon CLASS | move X Y | open CLASS X Y [MS] | close CLASS X Y [MS] | shown CLASS\n",
                     argv[0]);
        return 2;
    }
    const std::string command = argv[1];
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        fail("cannot connect to the X server (DISPLAY)");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c, &xcb_test_id);
    if (!xtest || !xtest->present)
        fail("the X server has no XTEST extension");

    int status = 2;
    if (command == "icon" && argc == 3) {
        const auto icon = findIcon(c, root, root, argv[2]);
        if (!icon) {
            std::fprintf(stderr, "kelmar_tray_click_timer: no tray icon of class %s\n", argv[2]);
            status = 1;
        } else {
            Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, *icon), nullptr));
            Reply<xcb_translate_coordinates_reply_t> origin(
                xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, *icon, root, 0, 0), nullptr));
            if (!geometry || !origin)
                fail("the tray icon went away");
            std::printf("%d %d\n", origin->dst_x + geometry->width / 2, origin->dst_y + geometry->height / 2);
            status = 0;
        }
    } else if (command == "move" && argc == 4) {
        fakeInput(c, XCB_MOTION_NOTIFY, 0, root, int16_t(std::atoi(argv[2])), int16_t(std::atoi(argv[3])));
        sync(c);
        status = 0;
    } else if ((command == "open" || command == "close") && (argc == 5 || argc == 6)) {
        const int timeout = argc == 6 ? std::atoi(argv[5]) : 2000;
        const auto x = int16_t(std::atoi(argv[3]));
        const auto y = int16_t(std::atoi(argv[4]));
        status = command == "open" ? open(c, root, argv[2], x, y, timeout) : close(c, root, argv[2], x, y, timeout);
    } else if (command == "shown" && argc == 3) {
        int shown = 0;
        for (const xcb_window_t window : topLevels(c, root, argv[2]))
            shown += attributesOf(c, window).viewable ? 1 : 0;
        std::printf("%d\n", shown);
        status = 0;
    } else {
        std::fprintf(stderr, "kelmar_tray_click_timer: unknown command or wrong arguments\n");
    }
    xcb_disconnect(c);
    return status;
}
