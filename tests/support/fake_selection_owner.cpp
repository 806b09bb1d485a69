/*
 * Acts as an X clipboard owner through its own xcb connection, window and thread. Offers, and any
 * names from listAlso(), are set before takeClipboard(), which connects, creates an input-only
 * window, interns atoms, gets a server timestamp from a change to its own property, takes
 * CLIPBOARD with it, and starts a thread running State::run. That thread answers each
 * SelectionRequest until the destructor writes to the eventfd. Only the request lists (under the
 * mutex) and the answer count (atomic) change while the thread runs. Other State fields are set
 * before the thread starts and are only read afterwards.
 */
#include "support/fake_selection_owner.h"

#include <QElapsedTimer>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace kelmar::testing {
namespace {

// xcb replies and events are malloc'd, so std::free releases them when the pointer goes out of
// scope.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Interns the name, creating the atom if it does not exist yet, in one round trip; XCB_ATOM_NONE
// when no reply comes.
xcb_atom_t atomNamed(xcb_connection_t* x, const QByteArray& name)
{
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, static_cast<uint16_t>(name.size()), name.constData()), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

struct FakeSelectionOwner::State {
    std::vector<Offer> offers;
    bool refusesEarlierTimes = false;
    xcb_connection_t* x = nullptr;
    xcb_window_t window = XCB_WINDOW_NONE;
    xcb_atom_t clipboard = XCB_ATOM_NONE;
    xcb_atom_t targets = XCB_ATOM_NONE;
    std::vector<xcb_atom_t> offerAtoms;
    QList<QByteArray> listedNames;
    std::vector<xcb_atom_t> listedAtoms;
    int targetsFormat = 32;
    // Stays XCB_CURRENT_TIME (0) until a PropertyNotify in takeClipboard() supplies a real server
    // time.
    xcb_timestamp_t since = XCB_CURRENT_TIME;
    int stopEvent = -1;
    std::thread thread;
    QString failure;

    mutable std::mutex mutex;
    QList<QByteArray> requests;
    QList<uint32_t> requestTimes;
    std::atomic<int> answers{0};

    // Waits up to the delay unless told to stop; false when told to stop.
    bool pause(int milliseconds) const
    {
        // poll returns 0 on timeout, giving true; a write to the eventfd makes it return 1, giving
        // false. An error returns -1, which also gives false.
        pollfd stop{stopEvent, POLLIN, 0};
        return ::poll(&stop, 1, milliseconds) == 0;
    }

    void answer(const xcb_selection_request_event_t& request)
    {
        // The target's name is looked up only for the record; it is empty when the lookup fails.
        Reply<xcb_get_atom_name_reply_t> name(xcb_get_atom_name_reply(x, xcb_get_atom_name(x, request.target), nullptr),
                                              &std::free);
        const QByteArray target =
            name ? QByteArray(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get())) : QByteArray();
        {
            const std::lock_guard lock(mutex);
            requests.append(target);
            requestTimes.append(request.time);
        }
        // A requestor that names no property gets the data in a property named after the target.
        xcb_atom_t property = request.property == XCB_ATOM_NONE ? request.target : request.property;
        // Requests for the current time (0) are always served. Example: since = 5000 and
        // request.time = 4000 give a refusal, while 6000 is served.
        const bool tooEarly = refusesEarlierTimes && request.time != XCB_CURRENT_TIME && request.time < since;
        if (tooEarly) {
            property = XCB_ATOM_NONE;
        } else if (request.target == targets) {
            // TARGETS comes first, then the offers, then the extra names. The count is in items of
            // targetsFormat bits: three atoms are 12 bytes, which is 3 items at format 32 or 6 at
            // format 16.
            std::vector<xcb_atom_t> list{targets};
            list.insert(list.end(), offerAtoms.begin(), offerAtoms.end());
            list.insert(list.end(), listedAtoms.begin(), listedAtoms.end());
            const uint32_t bytes = static_cast<uint32_t>(list.size() * sizeof(xcb_atom_t));
            xcb_change_property(x, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM,
                                static_cast<uint8_t>(targetsFormat), bytes / uint32_t(targetsFormat / 8), list.data());
        } else {
            const Offer* offer = nullptr;
            // The loop does not stop at a match, so when two offers share a target the later one
            // answers.
            for (std::size_t i = 0; i < offers.size(); ++i)
                if (offerAtoms[i] == request.target)
                    offer = &offers[i];
            // When stopped during the delay it returns without a SelectionNotify and without
            // counting an answer.
            if (offer && offer->delayMilliseconds > 0 && !pause(offer->delayMilliseconds))
                return;
            // Property NONE in the notify is a refusal; it is used for unknown targets and for
            // refused offers.
            if (!offer || offer->refused) {
                property = XCB_ATOM_NONE;
            } else {
                const xcb_atom_t type = offer->type.isEmpty() ? request.target : atomNamed(x, offer->type);
                // The length is cut to whole items: 5 bytes at format 16 give 2 items, so 4 bytes
                // are stored.
                const uint32_t itemBytes = uint32_t(offer->format / 8);
                xcb_change_property(x, XCB_PROP_MODE_REPLACE, request.requestor, property, type,
                                    static_cast<uint8_t>(offer->format),
                                    static_cast<uint32_t>(offer->bytes.size()) / itemBytes, offer->bytes.constData());
            }
        }
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = property;
        // With no event mask, the X server delivers the event to the client that created the
        // requestor window.
        xcb_send_event(x, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
        xcb_flush(x);
        // Counted after the flush, so answers() only includes notifies already sent.
        ++answers;
    }

    void run()
    {
        for (;;) {
            // Events xcb already read into its queue would not wake poll on the socket, so the
            // queue is drained first.
            while (xcb_generic_event_t* raw = xcb_poll_for_event(x)) {
                Reply<xcb_generic_event_t> event(raw, &std::free);
                // The 0x80 bit marks events sent with SendEvent; masking it off matches those too.
                if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST)
                    answer(*reinterpret_cast<const xcb_selection_request_event_t*>(event.get()));
            }
            if (xcb_connection_has_error(x))
                return;
            pollfd descriptors[2] = {{xcb_get_file_descriptor(x), POLLIN, 0}, {stopEvent, POLLIN, 0}};
            // Blocks until the X server sends something or the destructor signals the eventfd.
            if (::poll(descriptors, 2, -1) > 0 && (descriptors[1].revents & POLLIN))
                return;
        }
    }
};

FakeSelectionOwner::FakeSelectionOwner(std::vector<Offer> offers, bool refusesEarlierTimes)
    : state_(std::make_unique<State>())
{
    state_->offers = std::move(offers);
    state_->refusesEarlierTimes = refusesEarlierTimes;
    // Non-blocking, so a poll wakes on it and the destructor's write cannot block.
    state_->stopEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

FakeSelectionOwner::~FakeSelectionOwner()
{
    // The write wakes run() and any pause(); the thread is joined before the connection it uses is
    // closed.
    const uint64_t one = 1;
    (void)!::write(state_->stopEvent, &one, sizeof one);
    if (state_->thread.joinable())
        state_->thread.join();
    if (state_->x)
        xcb_disconnect(state_->x);
    ::close(state_->stopEvent);
}

void FakeSelectionOwner::listAlso(const QList<QByteArray>& names, int format)
{
    // Only takes effect before takeClipboard(), which interns these names.
    state_->listedNames = names;
    state_->targetsFormat = format;
}

bool FakeSelectionOwner::takeClipboard()
{
    State& s = *state_;
    // With null arguments xcb uses DISPLAY. It returns a connection object even on failure, which
    // is why has_error is checked and why the destructor still disconnects it.
    s.x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(s.x)) {
        s.failure = QStringLiteral("no X server in DISPLAY");
        return false;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(s.x)).data;
    s.window = xcb_generate_id(s.x);
    // Selecting property changes is what makes the stamp below come back as a PropertyNotify
    // carrying the server's time.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(s.x, XCB_COPY_FROM_PARENT, s.window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    s.clipboard = atomNamed(s.x, "CLIPBOARD");
    s.targets = atomNamed(s.x, "TARGETS");
    for (const Offer& offer : s.offers)
        s.offerAtoms.push_back(atomNamed(s.x, offer.target));
    // Asked all at once, then answered: thousands of names take one round trip.
    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (const QByteArray& name : s.listedNames)
        cookies.push_back(xcb_intern_atom(s.x, 0, static_cast<uint16_t>(name.size()), name.constData()));
    for (const xcb_intern_atom_cookie_t cookie : cookies) {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(s.x, cookie, nullptr), &std::free);
        if (reply)
            s.listedAtoms.push_back(reply->atom);
    }

    // A real server time, as owners are to take the clipboard with: the time of a
    // change to a property of its own window.
    const xcb_atom_t stamp = atomNamed(s.x, "KELMAR_TEST_OWNER_TIME");
    // Appending zero bytes leaves the property's data unchanged but still produces the
    // PropertyNotify.
    xcb_change_property(s.x, XCB_PROP_MODE_APPEND, s.window, stamp, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(s.x);
    // Other events that arrive meanwhile are dropped.
    while (s.since == XCB_CURRENT_TIME) {
        Reply<xcb_generic_event_t> event(xcb_wait_for_event(s.x), &std::free);
        if (!event) {
            s.failure = QStringLiteral("the X server closed the connection");
            return false;
        }
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY)
            s.since = reinterpret_cast<const xcb_property_notify_event_t*>(event.get())->time;
    }

    xcb_set_selection_owner(s.x, s.window, s.clipboard, s.since);
    // Setting ownership gets no reply, so a round trip asks the server who owns the clipboard now.
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(s.x, xcb_get_selection_owner(s.x, s.clipboard), nullptr), &std::free);
    if (!owner || owner->owner != s.window) {
        s.failure = QStringLiteral("the X server did not give it the clipboard");
        return false;
    }
    // The thread holds a reference to State, which lives until the destructor has joined it.
    s.thread = std::thread([&s] { s.run(); });
    return true;
}

QString FakeSelectionOwner::failure() const
{
    return state_->failure;
}

QList<QByteArray> FakeSelectionOwner::requests() const
{
    const std::lock_guard lock(state_->mutex);
    return state_->requests;
}

QList<uint32_t> FakeSelectionOwner::requestTimes() const
{
    const std::lock_guard lock(state_->mutex);
    return state_->requestTimes;
}

uint32_t FakeSelectionOwner::clipboardTime() const
{
    // Read without the lock: it is written only before the thread starts.
    return state_->since;
}

int FakeSelectionOwner::answers() const
{
    return state_->answers;
}

} // namespace kelmar::testing
