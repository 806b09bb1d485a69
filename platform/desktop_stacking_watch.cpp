#include "platform/desktop_stacking_watch.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace kelmar {
namespace {

xcb_connection_t* stackingConnection()
{
    auto* application = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return application ? application->connection() : nullptr;
}

xcb_atom_t internedAtom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// What a watch needs of the X server, asked by the first watch on a connection: a watch
// is made at every opening of the tray panel, which would otherwise wait for three
// answers each time. The root window's property changes, once asked for, stay asked for.
struct StackingSetUp {
    QPointer<QCoreApplication> application; // a connection lives as long as its application
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_NONE;
    xcb_atom_t stacking = XCB_ATOM_NONE;
    xcb_atom_t list = XCB_ATOM_NONE;
};

const StackingSetUp* stackingSetUp(xcb_connection_t* c)
{
    static StackingSetUp known;
    if (known.application && known.application == QCoreApplication::instance() && known.connection == c)
        return &known;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    if (screens.rem <= 0)
        return nullptr;
    const xcb_window_t root = screens.data->root;
    // Qt asks for the root window's property changes itself (its work area); asked for
    // again here only where it has not, adding to what it asked for.
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr);
    if (!attributes)
        return nullptr;
    const uint32_t mask = attributes->your_event_mask;
    std::free(attributes);
    if (!(mask & XCB_EVENT_MASK_PROPERTY_CHANGE)) {
        const uint32_t wanted = mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &wanted);
        xcb_flush(c);
    }
    known = {QCoreApplication::instance(), c, root, internedAtom(c, "_NET_CLIENT_LIST_STACKING"),
             internedAtom(c, "_NET_CLIENT_LIST")};
    return &known;
}

} // namespace

class DesktopStackingWatch::Filter final : public QAbstractNativeEventFilter {
public:
    Filter(DesktopStackingWatch& watch, xcb_window_t root, xcb_atom_t stacking, xcb_atom_t list)
        : watch_(watch), root_(root), stacking_(stacking), list_(list)
    {
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* property = static_cast<const xcb_property_notify_event_t*>(message);
        if (property->window == root_ && (property->atom == stacking_ || property->atom == list_))
            Q_EMIT watch_.changed();
        return false;
    }

private:
    DesktopStackingWatch& watch_;
    xcb_window_t root_;
    xcb_atom_t stacking_;
    xcb_atom_t list_;
};

DesktopStackingWatch::DesktopStackingWatch(QObject* parent) : QObject(parent)
{
    xcb_connection_t* c = stackingConnection();
    if (!c || !QCoreApplication::instance())
        return;
    const StackingSetUp* setUp = stackingSetUp(c);
    if (!setUp)
        return;
    filter_ = std::make_unique<Filter>(*this, setUp->root, setUp->stacking, setUp->list);
    QCoreApplication::instance()->installNativeEventFilter(filter_.get());
}

DesktopStackingWatch::~DesktopStackingWatch()
{
    if (filter_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(filter_.get());
}

} // namespace kelmar

#include "moc_desktop_stacking_watch.cpp"
