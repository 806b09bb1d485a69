#include "history/clipboard_shared_model.h"

#include "history/clipboard_model.h"

namespace kelmar {

ClipboardModel& ClipboardSharedModel::shared()
{
    // Deliberately never destroyed: every window and panel may use it until exit.
    static ClipboardModel* const model = new ClipboardModel;
    return *model;
}

} // namespace kelmar
