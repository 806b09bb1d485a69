#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace kelmar {

// Sizes and places the menu-bar panel (the tray panel) for a screen. Rectangles are in
// screen coordinates with the origin at the top left, in device-independent pixels.
namespace ClipboardPanelGeometry {

// The height of the panel's parts around its list (header, search, status and buttons).
inline constexpr int chromeHeight = 135;
// The tallest the list gets, and the widest the panel gets.
inline constexpr int maximumHistoryHeight = 630;
inline constexpr int maximumPanelWidth = 416;
// A screen frame smaller than this is not used.
inline constexpr int minimumUsableWidth = 360;
inline constexpr int minimumUsableHeight = 300;
// Room kept free between the panel and the screen frame.
inline constexpr int screenMargin = 16;

// The frame the panel is sized for: the given visible frame when it is at least
// 360 x 300, else the first screen's visible frame when that is, else 0, 0, 1280 x 800.
QRect usableVisibleFrame(const std::optional<QRect>& visibleFrame, const std::optional<QRect>& firstScreenFrame);

// The height of the list area: (U - 16) - 135 for a usable frame U high, at most 630.
int menuHistoryHeight(const QRect& usableFrame);

// The panel's size: V - 16 wide, at most 416; the smaller of U - 16 and the list
// height + 135 high.
QSize contentSize(const QRect& usableFrame, int historyHeight);

// Where the panel's top-left corner goes for a panel of the given size opened from the
// anchor (the tray icon's frame, or a 1 x 1 rectangle at the pointer when the icon's
// place is unknown), on a screen whose visible frame is given:
// - horizontally centred on the anchor, moved right to the frame's left edge when it
//   sticks out there, then left to its right edge (the right edge wins);
// - right below the anchor, touching it, when the anchor is in the upper half of the
//   frame (a tray at the top); right above it otherwise (a tray at the bottom);
// - then moved into the frame vertically when it sticks out (the top edge wins).
QPoint panelOrigin(const QRect& anchor, const QSize& panelSize, const QRect& screenFrame);

} // namespace ClipboardPanelGeometry

} // namespace kelmar
