/*
 * Sizes and places the tray panel: a usable frame is picked first, the list height and panel size
 * are taken from it, and the origin puts that size beside the anchor.
 */
#include "app/clipboard_panel_geometry.h"

#include <algorithm>

namespace kelmar::ClipboardPanelGeometry {
namespace {

bool isUsable(const std::optional<QRect>& frame)
{
    return frame && frame->width() >= minimumUsableWidth && frame->height() >= minimumUsableHeight;
}

} // namespace

QRect usableVisibleFrame(const std::optional<QRect>& visibleFrame, const std::optional<QRect>& firstScreenFrame)
{
    if (isUsable(visibleFrame))
        return *visibleFrame;
    if (isUsable(firstScreenFrame))
        return *firstScreenFrame;
    // Also used when neither frame is given.
    return QRect(0, 0, 1280, 800);
}

int menuHistoryHeight(const QRect& usableFrame)
{
    // For an 800-high frame: 800 - 16 - 135 = 649, capped to 630.
    return std::min(usableFrame.height() - screenMargin - chromeHeight, maximumHistoryHeight);
}

QSize contentSize(const QRect& usableFrame, int historyHeight)
{
    const int width = std::min(usableFrame.width() - screenMargin, maximumPanelWidth);
    // For 1280 x 800 and a 630 list: min(1264, 416) = 416 wide, min(784, 765) = 765 high.
    const int height = std::min(usableFrame.height() - screenMargin, historyHeight + chromeHeight);
    return QSize(width, height);
}

QPoint panelOrigin(const QRect& anchor, const QSize& panelSize, const QRect& screenFrame)
{
    const int w = panelSize.width();
    const int h = panelSize.height();

    // Centre on the anchor's middle; the right-edge rule is applied last, so it wins.
    const int anchorMiddleTwice = 2 * anchor.x() + anchor.width();
    // Doubling keeps the half pixel until after subtracting: anchor x 1000, width 25, w 416 gives
    // (2025 - 416) / 2 = 804.
    int x = (anchorMiddleTwice - w) / 2;
    x = std::max(x, screenFrame.left());
    x = std::min(x, screenFrame.x() + screenFrame.width() - w);

    const int anchorMiddleY = anchor.y() + anchor.height() / 2;
    // Compared doubled to avoid halving; an anchor exactly at the middle counts as bottom.
    const bool trayAtTop = 2 * (anchorMiddleY - screenFrame.y()) < screenFrame.height();
    int y = trayAtTop ? anchor.y() + anchor.height() : anchor.y() - h;
    y = std::min(y, screenFrame.y() + screenFrame.height() - h);
    // Applied last, so a panel taller than the frame keeps its top on the frame's top.
    y = std::max(y, screenFrame.top());
    return QPoint(x, y);
}

} // namespace kelmar::ClipboardPanelGeometry
