#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace kelmar {

// Sizes and places the detail panel that shows one history item beside the tray panel.
// Rectangles are in screen coordinates with the origin at the top left, in
// device-independent pixels.
namespace ClipboardDetailPanelGeometry {

inline constexpr int panelWidth = 400;
inline constexpr int minimumHeight = 240;
inline constexpr int maximumHeight = 760;
// Room kept free between the panel and the edges of the screen's visible frame.
inline constexpr int screenInset = 8;
// The gap between the detail panel and the tray panel.
inline constexpr int gap = 1;

// The screen's visible frame inset by 8 on every side.
QRect insetFrame(const QRect& visibleFrame);

// The panel's height: the smaller of the inset frame's height and the tray panel's full
// height (the list height + 135), then kept between 240 and 760. The lower bound wins
// over the frame, so on a very low screen the panel is taller than the inset frame.
int panelHeight(const QRect& insetFrame, int menuHistoryHeight);

// Where the panel's top-left corner goes for a panel of the given size:
// - its right edge 1 to the left of the tray panel's left edge (of the inset frame's
//   right edge without a tray panel), moved right to the inset frame's left edge when it
//   sticks out there (it then overlaps the tray panel);
// - its bottom edge on the tray panel's bottom edge (the inset frame's bottom edge
//   without one), moved up into the inset frame, and then down so that its top edge is
//   not above the inset frame's top (the top edge wins).
QPoint panelOrigin(const QSize& panelSize, const std::optional<QRect>& trayPanelFrame, const QRect& insetFrame);

} // namespace ClipboardDetailPanelGeometry

} // namespace kelmar
