/*
 * Keeps a shared summary that is created on first use and never deleted; setState emits changed
 * only for a differing state, and setActions emits on every call.
 */
#include "account-views/clipboard_drive_summary.h"

namespace kelmar {

ClipboardDriveSummary& ClipboardDriveSummary::shared()
{
    static auto* summary = new ClipboardDriveSummary;
    return *summary;
}

void ClipboardDriveSummary::setState(State state)
{
    if (state == state_)
        return;
    state_ = std::move(state);
    Q_EMIT changed();
}

void ClipboardDriveSummary::setActions(Actions actions)
{
    actions_ = std::move(actions);
    Q_EMIT changed();
}

} // namespace kelmar

#include "moc_clipboard_drive_summary.cpp"
