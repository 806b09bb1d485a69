/*
 * Watches one folder with inotify and turns whatever events are queued into at most one signal of
 * each kind per wakeup. The constructor opens a non-blocking inotify handle and adds the watch.
 * Only when both succeed does it create the notifier whose read-readiness calls drain().
 */
#include "platform/single_instance_watcher.h"

#include "platform/single_instance.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <sys/inotify.h>
#include <unistd.h>

namespace kelmar {

SingleInstanceWatcher::SingleInstanceWatcher(const QString& folder, QObject* parent)
    : QObject(parent), events_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (!events_.isValid())
        return;
    const QByteArray path = QFile::encodeName(folder);
    // IN_ONLYDIR and IN_DONT_FOLLOW make the watch fail when the path is not a folder or is a
    // symbolic link; on failure notifier_ stays null.
    if (::inotify_add_watch(events_.get(), path.constData(), IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW) < 0)
        return;
    notifier_ = new QSocketNotifier(events_.get(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { drain(); });
}

SingleInstanceWatcher::~SingleInstanceWatcher() = default;

void SingleInstanceWatcher::drain()
{
    bool started = false;
    bool removed = false;
    alignas(struct inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = ::read(events_.get(), buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        // The handle is non-blocking, so once the queue is empty the read fails with EAGAIN and
        // the loop ends.
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + offset);
            if ((event->mask & (IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0)
                removed = true;
            // A lost event (queue overflow) may have been a start too.
            if ((event->mask & IN_Q_OVERFLOW) != 0
                || ((event->mask & (IN_CREATE | IN_MOVED_TO)) != 0 && event->len > 0
                    && std::strcmp(event->name, SingleInstance::socketFileName) == 0))
                started = true;
            // Each record is the fixed header followed by len bytes of padded name.
            offset += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        }
    }
    // Emitted only after the whole queue has been read, so a burst of events gives a single
    // signal.
    if (started)
        Q_EMIT instanceMayHaveStarted();
    if (removed)
        Q_EMIT entriesRemoved();
}

} // namespace kelmar

#include "moc_single_instance_watcher.cpp"
