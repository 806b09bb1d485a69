/*
 * Keeps one process-wide summary, created on first use and never deleted; setState emits changed
 * only when the new state differs, while setActions always emits it.
 */
#include "settings/clipboard_tools_summary.h"

namespace kelmar {

ClipboardToolsSummary& ClipboardToolsSummary::shared()
{
    static auto* summary = new ClipboardToolsSummary;
    return *summary;
}

void ClipboardToolsSummary::setState(State state)
{
    if (state == state_)
        return;
    state_ = std::move(state);
    Q_EMIT changed();
}

void ClipboardToolsSummary::setActions(Actions actions)
{
    actions_ = std::move(actions);
    Q_EMIT changed();
}

} // namespace kelmar

#include "moc_clipboard_tools_summary.cpp"
