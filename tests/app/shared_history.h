#pragma once

#include "history/clipboard_model.h"
#include "history/clipboard_shared_model.h"

namespace kelmar::testing {

// The process's one history store outlives every test (as it outlives every window in
// the program). A test that starts the program's shell starts it on an empty history:
// what an earlier test copied or pinned there is gone.
inline ClipboardModel& emptySharedHistory()
{
    ClipboardModel& shared = ClipboardSharedModel::shared();
    while (!shared.items().empty())
        shared.remove(shared.items().front());
    return shared;
}

} // namespace kelmar::testing
