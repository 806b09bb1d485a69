#include "history/clipboard_sync_scheduler.h"

namespace kelmar {
namespace {
// Touched on the GUI thread only, like the store that reads it.
ClipboardSyncScheduler* currentScheduler = nullptr;
} // namespace

void ClipboardSyncScheduler::registerScheduler(ClipboardSyncScheduler* scheduler)
{
    currentScheduler = scheduler;
}

ClipboardSyncScheduler* ClipboardSyncScheduler::registered()
{
    return currentScheduler;
}

} // namespace kelmar
