/*
 * Turns a panel's backdrop setting into a fill and tells whether the panel lies over a window that
 * counts, the answer `decide` takes as `coversSomething`.
 */
#include "app/clipboard_panel_backdrop.h"

#include "history-views/clipboard_preview_background.h"

#include <algorithm>

namespace kelmar::ClipboardPanelBackdrop {

Decision decide(const QString& mode, const QString& hex, bool coversSomething, bool canShowThrough)
{
    const Decision background{false, Fill::windowBackground, {}};
    // Every clear result passes through here, so no mode yields a clear fill when `canShowThrough`
    // is false.
    const Decision clear = canShowThrough ? Decision{false, Fill::clear, {}} : background;
    if (mode == QLatin1String("system"))
        return background;
    if (mode == QLatin1String("transparent"))
        return clear;
    if (mode == QLatin1String("solid")) {
        if (const auto color = ClipboardPreviewBackground::color(hex))
            return Decision{true, Fill::solid, *color};
        // An unreadable colour still gives an opaque result, unlike "system".
        return Decision{true, Fill::windowBackground, {}};
    }
    return coversSomething ? background : clear;
}

bool coversSomething(const std::vector<DesktopWindows::OnScreenWindow>& windows, const QRect& panelFrame,
                     std::int64_t ownProcessId, const std::vector<std::uint32_t>& ownWindowIds)
{
    for (const DesktopWindows::OnScreenWindow& window : windows) {
        if (window.isDesktop || window.layer != 0)
            continue;
        // Both sides must exceed 80: an 80 x 500 window is skipped.
        if (window.bounds.width() <= 80 || window.bounds.height() <= 80)
            continue;
        // A window with no alpha value counts as visible.
        if (window.alpha && *window.alpha <= 0)
            continue;
        // Our own windows are skipped unless listed in `ownWindowIds`.
        if (window.processId == ownProcessId
            && std::find(ownWindowIds.begin(), ownWindowIds.end(), window.windowId) == ownWindowIds.end())
            continue;
        if (window.bounds.intersects(panelFrame))
            return true;
    }
    return false;
}

} // namespace kelmar::ClipboardPanelBackdrop
