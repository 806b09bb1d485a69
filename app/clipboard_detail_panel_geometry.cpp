/*
 * Computes where the detail panel goes: insetFrame shrinks the screen's visible frame, panelHeight
 * sizes the panel from that frame and the tray list's height, and panelOrigin places a panel of
 * that size left of the tray panel, pulled back into the inset frame.
 */
#include "app/clipboard_detail_panel_geometry.h"

#include "app/clipboard_panel_geometry.h"

#include <algorithm>

namespace kelmar::ClipboardDetailPanelGeometry {

QRect insetFrame(const QRect& visibleFrame)
{
    return visibleFrame.adjusted(screenInset, screenInset, -screenInset, -screenInset);
}

int panelHeight(const QRect& insetFrame, int menuHistoryHeight)
{
    const int trayPanelHeight = menuHistoryHeight + ClipboardPanelGeometry::chromeHeight;
    const int height = std::min(insetFrame.height(), trayPanelHeight);
    return std::clamp(height, minimumHeight, maximumHeight);
}

QPoint panelOrigin(const QSize& panelSize, const std::optional<QRect>& trayPanelFrame, const QRect& insetFrame)
{
    // QRect::right() and bottom() are one short of the edges; work with the edges.
    const int frameLeft = insetFrame.x();
    const int frameTop = insetFrame.y();
    const int frameRight = insetFrame.x() + insetFrame.width();
    const int frameBottom = insetFrame.y() + insetFrame.height();

    const int rightLimit = trayPanelFrame ? trayPanelFrame->x() : frameRight;
    // With the tray panel's left edge at 600, a 400-wide panel gets x 199; a tray panel at 300
    // would give −101, raised to the frame's left edge.
    const int x = std::max(rightLimit - panelSize.width() - gap, frameLeft);

    const int bottom = trayPanelFrame ? trayPanelFrame->y() + trayPanelFrame->height() : frameBottom;
    int y = std::min(bottom, frameBottom) - panelSize.height();
    y = std::max(y, frameTop);
    return {x, y};
}

} // namespace kelmar::ClipboardDetailPanelGeometry
