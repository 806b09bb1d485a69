#include "app/clipboard_panel_geometry.h"

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using namespace ClipboardPanelGeometry;

TEST(ClipboardPanelGeometry, UsableFrameFallsBackToTheFirstScreenThenToADefault)
{
    const QRect big(0, 24, 1920, 1056);
    const QRect first(0, 0, 1440, 900);
    struct Case {
        std::optional<QRect> given;
        std::optional<QRect> firstScreen;
        QRect expected;
    };
    const std::vector<Case> cases = {
        {big, first, big},
        {QRect(0, 0, 360, 300), first, QRect(0, 0, 360, 300)},  // exactly the minimum
        {QRect(0, 0, 359, 900), first, first},                  // too narrow
        {QRect(0, 0, 1000, 299), first, first},                 // too low
        {std::nullopt, first, first},
        {std::nullopt, QRect(0, 0, 300, 200), QRect(0, 0, 1280, 800)},
        {std::nullopt, std::nullopt, QRect(0, 0, 1280, 800)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(usableVisibleFrame(c.given, c.firstScreen), c.expected);
}

TEST(ClipboardPanelGeometry, ListAndPanelAreSizedForTheScreen)
{
    struct Case {
        QSize usable;
        int historyHeight;
        QSize panel;
    };
    const std::vector<Case> cases = {
        {{1440, 516}, 365, {416, 500}},
        {{1440, 1016}, 630, {416, 765}},
        {{400, 1016}, 630, {384, 765}},
        {{360, 300}, 149, {344, 284}},   // the smallest usable frame
        {{1920, 781}, 630, {416, 765}},  // the list reaches its cap exactly
        {{1920, 780}, 629, {416, 764}},
    };
    for (const Case& c : cases) {
        const QRect frame(QPoint(0, 0), c.usable);
        EXPECT_EQ(menuHistoryHeight(frame), c.historyHeight) << c.usable.height();
        EXPECT_EQ(contentSize(frame, menuHistoryHeight(frame)), c.panel) << c.usable.width() << "x" << c.usable.height();
    }
}

TEST(ClipboardPanelGeometry, ThePanelOpensNextToTheTrayAndStaysOnTheScreen)
{
    const QSize panel(416, 765);
    const QRect topScreen(0, 24, 1920, 1056); // a top bar above the visible frame
    const QRect bottomScreen(0, 0, 1920, 1040); // a taskbar below it
    struct Case {
        const char* name;
        QRect anchor;
        QRect screen;
        QPoint origin;
    };
    const std::vector<Case> cases = {
        // Tray at the top: the panel hangs right below the icon, centred on it.
        {"top, middle", QRect(900, 0, 24, 24), topScreen, QPoint(704, 24)},
        // Near the right edge the panel's right edge lines up with the frame's.
        {"top, right", QRect(1890, 0, 24, 24), topScreen, QPoint(1504, 24)},
        // Near the left edge its left edge lines up with the frame's.
        {"top, left", QRect(4, 0, 24, 24), topScreen, QPoint(0, 24)},
        // Tray at the bottom: the panel stands on top of the icon, within the frame
        // (the taskbar lies below the frame, so the panel's bottom meets the frame's).
        {"bottom, right", QRect(1880, 1044, 32, 32), bottomScreen, QPoint(1504, 275)},
        {"bottom, inside", QRect(1000, 1000, 32, 32), bottomScreen, QPoint(808, 235)},
        // No icon frame: a point at the pointer, in the upper half.
        {"pointer, upper", QRect(600, 100, 1, 1), bottomScreen, QPoint(392, 101)},
        // Below the pointer it would not fit: moved up until its bottom meets the frame.
        {"pointer, upper, low", QRect(600, 300, 1, 1), bottomScreen, QPoint(392, 275)},
        // In the lower half, too close to the top to fit above: kept inside the frame.
        {"pointer, lower", QRect(600, 700, 1, 1), QRect(0, 0, 1920, 1200), QPoint(392, 0)},
        // A frame narrower than the panel: the right edge wins.
        {"narrow", QRect(100, 0, 10, 10), QRect(50, 20, 300, 1056), QPoint(-66, 20)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(panelOrigin(c.anchor, panel, c.screen), c.origin) << c.name;
}

} // namespace
} // namespace kelmar
