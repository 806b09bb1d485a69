#include "app/clipboard_detail_panel_geometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelmar {
namespace {

using namespace ClipboardDetailPanelGeometry;

TEST(ClipboardDetailPanelGeometry, HeightFollowsTheTrayPanelWithinItsBounds)
{
    struct Case {
        QRect visibleFrame;
        int historyHeight;
        int expected;
    };
    const std::vector<Case> cases = {
        {QRect(0, 0, 1440, 1016), 630, 760}, // 765 capped at 760
        {QRect(0, 0, 1440, 236), 149, 240},  // inset 220, raised to the minimum
        {QRect(0, 24, 1440, 516), 365, 500}, // the tray panel's own height
        {QRect(0, 24, 1440, 416), 365, 400}, // the inset frame is lower than the tray panel
        {QRect(0, 0, 1440, 900), 80, 240},   // a short list still gives the minimum
    };
    for (const Case& c : cases)
        EXPECT_EQ(panelHeight(insetFrame(c.visibleFrame), c.historyHeight), c.expected)
            << c.visibleFrame.height() << " / " << c.historyHeight;
}

TEST(ClipboardDetailPanelGeometry, ThePanelSitsLeftOfTheTrayPanelBottomEdgesAligned)
{
    const QRect inset = insetFrame(QRect(-8, -8, 1936, 1096)); // 0, 0, 1920 x 1080
    ASSERT_EQ(inset, QRect(0, 0, 1920, 1080));
    struct Case {
        const char* name;
        QSize panel;
        std::optional<QRect> trayPanel;
        QRect frame;
        QPoint expected;
    };
    const std::vector<Case> cases = {
        {"room on the left", {400, 760}, QRect(900, 24, 416, 765), inset, {499, 29}},
        {"too little room: stops at the left edge and overlaps", {400, 760}, QRect(200, 24, 416, 765), inset,
         {0, 29}},
        {"tray at the bottom of the screen", {400, 500}, QRect(1500, 560, 416, 500), inset, {1099, 560}},
        {"no tray panel: bottom right, 1 in from the right edge", {400, 760}, std::nullopt, inset, {1519, 320}},
        {"tray panel reaching below the frame: kept inside", {400, 300}, QRect(900, 900, 416, 400), inset,
         {499, 780}},
        {"panel taller than the frame: its top stays at the frame's top", {400, 240}, QRect(900, 8, 416, 220),
         QRect(0, 8, 1920, 220), {499, 8}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(panelOrigin(c.panel, c.trayPanel, c.frame), c.expected) << c.name;
}

TEST(ClipboardDetailPanelGeometry, LeftEdgeOfAnInsetFrame)
{
    // A visible frame starting at 0: the inset frame starts at 8, which is where a panel
    // beside a tray panel at x = 200 stops.
    const QRect inset = insetFrame(QRect(0, 0, 1440, 900));
    EXPECT_EQ(panelOrigin({400, 760}, QRect(200, 0, 416, 765), inset).x(), 8);
    EXPECT_EQ(panelOrigin({400, 760}, QRect(900, 0, 416, 765), inset).x(), 499);
}

} // namespace
} // namespace kelmar
