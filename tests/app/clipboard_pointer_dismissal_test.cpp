#include "app/clipboard_pointer_dismissal.h"

#include <gtest/gtest.h>

#include <limits>

namespace kelmar {
namespace {

using namespace ClipboardPointerDismissal;

TEST(ClipboardPointerDismissal, DistanceToARectangle)
{
    const QRectF r(100, 100, 200, 100); // 100...300 x 100...200
    struct Case {
        QPointF point;
        double distance;
    };
    const std::vector<Case> cases = {
        {{150, 150}, 0}, {{100, 100}, 0}, {{300, 200}, 0}, // inside and on the edges
        {{350, 150}, 50}, {{50, 150}, 50}, {{200, 60}, 40}, {{200, 230}, 30},
        {{330, 240}, 50}, // a corner: hypot(30, 40)
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(distance(c.point, r), c.distance) << c.point.x() << "," << c.point.y();
}

TEST(ClipboardPointerDismissal, FartherAwayClosesSooner)
{
    const std::vector<std::pair<double, double>> cases = {
        {1000, 0.1}, {120, 0.1}, {119.9, 0.18}, {60, 0.18}, {59.9, 0.28}, {24, 0.28}, {23.9, 0.45}, {0.5, 0.45},
        {std::numeric_limits<double>::max(), 0.1},
    };
    for (const auto& [m, dwell] : cases)
        EXPECT_DOUBLE_EQ(dwellSeconds(m), dwell) << m;
}

// The panel below a tray icon at the top right of the screen.
Observation at(double now, QPointF pointer, bool withButton = true)
{
    Observation o;
    o.now = now;
    o.pointer = pointer;
    o.panelFrames = {QRectF(1504, 24, 416, 765)};
    if (withButton)
        o.buttonFrame = QRectF(1890, 0, 24, 24);
    return o;
}

// The time from the first poll outside until the panel closes, polling every 1/16 s (a
// step that adds up exactly).
std::optional<double> closesAfter(QPointF pointer, bool withButton = true)
{
    Tracker tracker;
    for (int poll = 0; poll < 100; ++poll) {
        const double now = poll * 0.0625;
        if (shouldClose(tracker, at(now, pointer, withButton)))
            return now;
    }
    return std::nullopt;
}

TEST(ClipboardPointerDismissal, ThePanelClosesAfterTheDwellOfTheDistance)
{
    // The first poll at or after the dwell closes the panel.
    EXPECT_EQ(closesAfter({1700, 819}), 0.3125);         // 30 below the panel: 0.28 s
    EXPECT_EQ(closesAfter({1700, 939}), 0.125);          // 150 away from every frame: 0.1 s
    EXPECT_EQ(closesAfter({1700, 889}), 0.1875);         // 100 away: 0.18 s
    EXPECT_EQ(closesAfter({1494, 400}), 0.5);            // 10 left of the panel: 0.45 s
    EXPECT_EQ(closesAfter({1494, 400}, false), 0.5);
}

TEST(ClipboardPointerDismissal, InsideOrNearTheIconKeepsItOpen)
{
    EXPECT_FALSE(closesAfter({1700, 300}));  // over the panel
    EXPECT_FALSE(closesAfter({1887, 2}));    // in the icon's grown frame
    // Outside every frame, yet within 56 of the icon: stays open indefinitely.
    EXPECT_FALSE(closesAfter({1850, 10}));
    // Without the icon's frame, the same spot is merely near the panel.
    EXPECT_TRUE(closesAfter({1850, 10}, false));
}

TEST(ClipboardPointerDismissal, ComingBackWithinTheDwellStartsANewCount)
{
    Tracker tracker;
    const QPointF away(1700, 939); // 0.1 s dwell
    const QPointF inside(1700, 300);
    EXPECT_FALSE(shouldClose(tracker, at(0.0, away)));
    EXPECT_FALSE(shouldClose(tracker, at(0.0625, away)));
    EXPECT_FALSE(shouldClose(tracker, at(0.09375, inside)));
    EXPECT_FALSE(tracker.firstOutside);
    EXPECT_FALSE(shouldClose(tracker, at(0.125, away)));
    EXPECT_FALSE(shouldClose(tracker, at(0.1875, away)));
    EXPECT_TRUE(shouldClose(tracker, at(0.25, away)));
}

// An open edit dialog holds the panel: the pointer may rest anywhere, for any time; once
// the dialog is gone the dwell counts from the next poll.
TEST(ClipboardPointerDismissal, AnOpenEditHoldsThePanelOpen)
{
    Tracker tracker;
    for (const QPointF pointer : {QPointF(1494, 400), QPointF(1700, 939), QPointF(10, 10)}) {
        for (int poll = 0; poll < 40; ++poll) {
            Observation observation = at(poll * 0.0625, pointer);
            observation.holdOpen = true;
            EXPECT_FALSE(shouldClose(tracker, observation)) << pointer.x() << "," << pointer.y();
        }
        EXPECT_FALSE(tracker.firstOutside);
    }
    const QPointF away(1700, 939); // 0.1 s dwell
    EXPECT_FALSE(shouldClose(tracker, at(3.0, away)));
    EXPECT_TRUE(shouldClose(tracker, at(3.125, away)));
}

} // namespace
} // namespace kelmar
