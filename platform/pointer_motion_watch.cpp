#include "platform/pointer_motion_watch.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>

namespace kelmar {
namespace {

xcb_connection_t* x11Connection()
{
    auto* application = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return application ? application->connection() : nullptr;
}

xcb_window_t firstRootWindow(xcb_connection_t* c)
{
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    return screens.rem > 0 ? screens.data->root : XCB_NONE;
}

// The watches alive now: the root window's raw motion is asked for while there is one.
int liveWatches = 0;
// The application whose connection's server took the selection once: it takes it again,
// so later watches (one at every opening of the tray panel) do not wait for its answer.
QPointer<QCoreApplication> acceptedOn;

// Asks for (or stops) the raw motion of every master pointer on the root window; false
// when the server refuses (no XInput 2 on this connection).
bool selectRawMotion(xcb_connection_t* c, xcb_window_t root, bool on)
{
    struct {
        xcb_input_event_mask_t head;
        uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, on ? uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_MOTION) : 0u};
    if (acceptedOn && acceptedOn == QCoreApplication::instance()) {
        xcb_input_xi_select_events(c, root, 1, &mask.head);
        xcb_flush(c);
        return true;
    }
    xcb_generic_error_t* error = xcb_request_check(c, xcb_input_xi_select_events_checked(c, root, 1, &mask.head));
    const bool accepted = error == nullptr;
    std::free(error);
    if (accepted)
        acceptedOn = QCoreApplication::instance();
    return accepted;
}

} // namespace

class PointerMotionWatch::Filter final : public QAbstractNativeEventFilter {
public:
    Filter(PointerMotionWatch& watch, uint8_t inputOpcode) : watch_(watch), inputOpcode_(inputOpcode) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_GE_GENERIC)
            return false;
        const auto* generic = static_cast<const xcb_ge_generic_event_t*>(message);
        if (generic->extension == inputOpcode_ && generic->event_type == XCB_INPUT_RAW_MOTION)
            Q_EMIT watch_.moved();
        // Qt passes over raw events; it still sees them.
        return false;
    }

private:
    PointerMotionWatch& watch_;
    uint8_t inputOpcode_;
};

PointerMotionWatch::PointerMotionWatch(QObject* parent) : QObject(parent)
{
    xcb_connection_t* c = x11Connection();
    if (!c || !QCoreApplication::instance())
        return;
    const xcb_query_extension_reply_t* input = xcb_get_extension_data(c, &xcb_input_id);
    const xcb_window_t root = firstRootWindow(c);
    if (!input || !input->present || root == XCB_NONE)
        return;
    // Qt announced the XInput 2 version it speaks on this connection; without that the
    // server refuses the selection.
    if (liveWatches == 0 && !selectRawMotion(c, root, true))
        return;
    ++liveWatches;
    watching_ = true;
    filter_ = std::make_unique<Filter>(*this, input->major_opcode);
    QCoreApplication::instance()->installNativeEventFilter(filter_.get());
}

PointerMotionWatch::~PointerMotionWatch()
{
    if (!watching_)
        return;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(filter_.get());
    if (--liveWatches == 0)
        if (xcb_connection_t* c = x11Connection())
            selectRawMotion(c, firstRootWindow(c), false);
}

} // namespace kelmar

#include "moc_pointer_motion_watch.cpp"
