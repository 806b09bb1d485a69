#pragma once

namespace kelmar {

class ClipboardModel;

// Asks the backup engine for a debounced sync after the history was saved.
// The history store calls the registered scheduler at the end of every successful
// save; the backup engine registers itself when it starts. While none is
// registered no account can be connected, so there is nothing to schedule.
class ClipboardSyncScheduler {
public:
    virtual ~ClipboardSyncScheduler() = default;

    // Never fails; decides on its own whether a sync is due.
    virtual void scheduleSync(ClipboardModel& model) = 0;

    // The process's scheduler (not owned; it must outlive every store), or none.
    static void registerScheduler(ClipboardSyncScheduler* scheduler);
    static ClipboardSyncScheduler* registered();
};

} // namespace kelmar
