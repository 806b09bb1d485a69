#pragma once

#include "platform/unique_fd.h"

#include <QObject>
#include <QString>

class QSocketNotifier;

namespace kelmar {

// Tells when a new instance of the application starts, from outside it: an instance
// creates its socket file in the single-instance folder right after it took the lock, so
// an inotify watch on that folder reports each start without looking again and again.
// Nothing runs while nothing happens in the folder.
class SingleInstanceWatcher final : public QObject {
    Q_OBJECT

public:
    // Watches the folder (which must exist). QCoreApplication must exist.
    explicit SingleInstanceWatcher(const QString& folder, QObject* parent = nullptr);
    ~SingleInstanceWatcher() override;

    // False when the watch could not be set up (then no start is reported).
    bool isWatching() const { return notifier_ != nullptr; }

Q_SIGNALS:
    // A socket file appeared: an instance may have started. Ask SingleInstance::runningInstance.
    void instanceMayHaveStarted();
    // Something in the folder was removed, or the folder itself (the session's runtime
    // folder goes at log-out): whoever keeps a lock in it may want to look whether it is
    // still there.
    void entriesRemoved();

private:
    void drain();

    UniqueFd events_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace kelmar
