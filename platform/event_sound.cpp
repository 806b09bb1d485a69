#include "platform/event_sound.h"

#include "platform/canberra_library.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace kelmar::EventSound {
namespace {

// The one id our sounds play under, so that a new sound cancels the one still playing.
constexpr uint32_t soundId = 1;

struct Request final {
    std::string eventId;
    std::string fallbackEventId;
};

// Owns the canberra context on its own thread. Only the newest request waits:
// sounds asked for while another is being started are not queued up.
class Player final {
public:
    Player() : thread_([this] { run(); }) {}
    ~Player()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    void enqueue(Request request)
    {
        {
            std::lock_guard lock(mutex_);
            pending_ = std::move(request);
        }
        wake_.notify_one();
    }

private:
    void run()
    {
        const CanberraLibrary* library = nullptr;
        ca_context* context = nullptr;
        for (;;) {
            Request request;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || pending_.has_value(); });
                if (stopping_)
                    break;
                request = std::move(*pending_);
                pending_.reset();
            }
            // Loaded here, on this thread, the first time a sound is asked for; without
            // the library nothing is heard.
            if (!library)
                library = CanberraLibrary::shared();
            if (!library)
                continue;
            if (!context)
                context = openContext(*library);
            if (!context)
                continue; // no sound system now; try again with the next request
            library->contextCancel(context, soundId);
            int result = playEvent(*library, context, request.eventId);
            if (result == CA_ERROR_NOTFOUND && !request.fallbackEventId.empty())
                result = playEvent(*library, context, request.fallbackEventId);
            (void)result; // a sound that cannot be played is simply not heard
        }
        if (context)
            library->contextDestroy(context);
    }

    static ca_context* openContext(const CanberraLibrary& library)
    {
        ca_context* context = nullptr;
        if (library.contextCreate(&context) != CA_SUCCESS)
            return nullptr;
        library.contextChangeProps(context, CA_PROP_APPLICATION_NAME, "Kelmar Clipboard", CA_PROP_APPLICATION_ID,
                                   "com.kelmar.clipboard", nullptr);
        if (library.contextOpen(context) != CA_SUCCESS) {
            library.contextDestroy(context);
            return nullptr;
        }
        return context;
    }

    static int playEvent(const CanberraLibrary& library, ca_context* context, const std::string& eventId)
    {
        return library.contextPlay(context, soundId, CA_PROP_EVENT_ID, eventId.c_str(), nullptr);
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Request> pending_;
    bool stopping_ = false;
    std::thread thread_;
};

Player& player()
{
    static Player instance;
    return instance;
}

} // namespace

void play(const QString& eventId, const QString& fallbackEventId)
{
    if (eventId.isEmpty())
        return;
    player().enqueue(Request{eventId.toStdString(), fallbackEventId.toStdString()});
}

} // namespace kelmar::EventSound
