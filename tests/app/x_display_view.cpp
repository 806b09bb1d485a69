/*
 * Opens its own xcb connection to a display and answers questions about it directly: a grab of the
 * whole screen as a QImage, the windows that carry a given process id, and the window named
 * active. The constructor selects the screen named in the display text and keeps its root window;
 * every query starts from that root and returns an empty result when no connection was kept. Every
 * xcb reply is wrapped by owned() so that it is freed on each return path. windowsOf interns the
 * _NET_WM_PID atom and hands it to a recursive walk of the window tree.
 */
#include "x_display_view.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace kelmar::testing {

namespace {

// xcb replies are allocated with malloc and must be released with free; a unique_ptr with
// std::free as its deleter releases them whenever a query returns, early returns included.
template <typename Reply>
using XReply = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
XReply<Reply> owned(Reply* reply)
{
    // A failed request gives a null reply, so the pointer is empty and each caller tests it before
    // use.
    return XReply<Reply>(reply, &std::free);
}

// The bits per pixel the server stores a picture of this depth in (ZPixmap).
int bitsPerPixelOf(const xcb_setup_t* setup, uint8_t depth)
{
    // Searches the server's list of pixmap formats for the depth; 0 when none matches, which
    // picture() then rejects because it is not 32.
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats))
        if (formats.data->depth == depth)
            return formats.data->bits_per_pixel;
    return 0;
}

} // namespace

XDisplayView::XDisplayView(const QString& display)
{
    const QByteArray name = display.toLocal8Bit();
    int screenNumber = 0;
    // xcb_connect returns a connection object even when it fails, and that object still has to be
    // passed to xcb_disconnect, as both failure paths below do.
    xcb_connection_t* connection = xcb_connect(name.constData(), &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps to the requested screen; a server with fewer screens leaves rem at 0, which the next
    // check catches.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        return;
    }
    // connection_ is kept only once a screen has been found, so a non-null connection_ always
    // comes with a valid root_.
    connection_ = connection;
    root_ = screens.data->root;
}

XDisplayView::~XDisplayView()
{
    if (connection_)
        xcb_disconnect(connection_);
}

QImage XDisplayView::picture() const
{
    if (!connection_)
        return {};
    // The root window's geometry gives the size of the screen, which the grab below covers whole.
    const auto geometry = owned(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, root_), nullptr));
    if (!geometry)
        return {};
    const auto image = owned(xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, 0, 0, geometry->width, geometry->height, ~0u),
        nullptr));
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    // The test servers are 24 bits deep, stored 32 bits a pixel in the machine's order:
    // the layout of QImage's RGB32 but for the unused byte, set below as a file's would be.
    if (!image || bitsPerPixelOf(setup, image->depth) != 32 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return {};
    const int width = geometry->width;
    const int height = geometry->height;
    const int length = xcb_get_image_data_length(image.get());
    // Guards the copy below: a 1024×768 screen needs at least 1024 × 768 × 4 = 3,145,728 bytes,
    // and shorter data would be read past its end.
    if (length < width * height * 4)
        return {};
    QImage picture(width, height, QImage::Format_RGB32);
    const uint8_t* data = xcb_get_image_data(image.get());
    // The row stride is taken from the data length, so rows padded past width × 4 bytes are still
    // stepped correctly; 3,145,728 bytes over 768 rows gives 4096 bytes a row.
    const int stride = length / height;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        // Copies only the visible width of each row and skips any padding.
        std::memcpy(line, data + y * stride, static_cast<size_t>(width) * 4);
        for (int x = 0; x < width; ++x)
            line[x] |= 0xff000000u;
    }
    return picture;
}

unsigned XDisplayView::internAtom(const char* name) const
{
    // only_if_exists is 1, so an atom the server does not know is not created; the reply then
    // holds XCB_ATOM_NONE, as it does when the request fails.
    const auto reply = owned(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<unsigned>(XCB_ATOM_NONE);
}

// Tests each direct child of the window, then recurses into every child, matching or not, so a
// window's children are recorded before any of their descendants.
void XDisplayView::collectWindowsOf(unsigned window, unsigned pidAtom, qint64 pid, bool onlyVisible,
                                    std::vector<Window>& found) const
{
    const auto tree = owned(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
    if (!tree)
        return;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < count; ++i) {
        const xcb_window_t child = children[i];
        // Asks for a single 32-bit CARDINAL; a window without the property, or with another type,
        // gives a value length other than 4 bytes and is skipped.
        const auto property = owned(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, child, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        if (!property || xcb_get_property_value_length(property.get()) != 4
            || *static_cast<const uint32_t*>(xcb_get_property_value(property.get())) != pid)
            continue;
        if (onlyVisible) {
            const auto attributes = owned(xcb_get_window_attributes_reply(
                connection_, xcb_get_window_attributes(connection_, child), nullptr));
            // Viewable means that the window and all its ancestors are mapped.
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;
        }
        const auto geometry = owned(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, child), nullptr));
        if (!geometry)
            continue;
        // Placed as xdotool places it, which the tests' points were measured with: a
        // window inside another (a window manager's frame) is offset by its place in it
        // once more.
        QPoint place(geometry->x, geometry->y);
        // A child of the root already has screen coordinates. Otherwise its position in its parent
        // is translated as a point inside the child itself, which counts the offset twice: a
        // client at (0,20) in a frame at (100,100) is reported at (100,140).
        if (window != root_) {
            const auto onScreen = owned(xcb_translate_coordinates_reply(
                connection_, xcb_translate_coordinates(connection_, child, root_, geometry->x, geometry->y), nullptr));
            if (!onScreen)
                continue;
            place = QPoint(onScreen->dst_x, onScreen->dst_y);
        }
        // The id is written in decimal so it compares with the ids the tests take from xdotool.
        found.push_back({QString::number(child), QRect(place, QSize(geometry->width, geometry->height))});
    }
    for (int i = 0; i < count; ++i)
        collectWindowsOf(children[i], pidAtom, pid, onlyVisible, found);
}

std::vector<XDisplayView::Window> XDisplayView::windowsOf(qint64 pid, bool onlyVisible) const
{
    std::vector<Window> found;
    if (!connection_)
        return found;
    // When the server does not know _NET_WM_PID, no window can name a process, and the list stays
    // empty.
    const unsigned pidAtom = internAtom("_NET_WM_PID");
    if (pidAtom != XCB_ATOM_NONE)
        collectWindowsOf(root_, pidAtom, pid, onlyVisible, found);
    return found;
}

QString XDisplayView::activeWindow() const
{
    if (!connection_)
        return {};
    const unsigned activeAtom = internAtom("_NET_ACTIVE_WINDOW");
    // Reads one 32-bit value of any type from the root window.
    const auto property = owned(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, root_, activeAtom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr));
    if (!property || xcb_get_property_value_length(property.get()) != 4)
        return {};
    const uint32_t window = *static_cast<const uint32_t*>(xcb_get_property_value(property.get()));
    // A window id of zero means that nothing is active, and it is returned as an empty string.
    return window ? QString::number(window) : QString();
}

} // namespace kelmar::testing
