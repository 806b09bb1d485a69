#pragma once

#include <QPointF>
#include <QRectF>

#include <optional>
#include <vector>

namespace kelmar {

// The rule that closes the tray panel once the pointer has left it: the pointer must
// stay outside for a dwell time that is shorter the farther away it is. Pure; the
// panel's monitor polls it.
namespace ClipboardPointerDismissal {

// The monitor waits this long after the panel opened before its first poll, and this
// long between polls; every fifth poll (the first included) refreshes the backdrops.
inline constexpr int initialDelayMilliseconds = 700;
inline constexpr int pollIntervalMilliseconds = 50;
inline constexpr int backdropRefreshEvery = 5;

// The tray icon's frame grows by this much when it counts as part of the panel, and the
// pointer counts as inside while it is this close to the icon.
inline constexpr double buttonGrowth = 5;
inline constexpr double buttonProximity = 56;

// The distance from a point to a rectangle; 0 inside it or on its edge.
double distance(const QPointF& point, const QRectF& rectangle);

// How long the pointer must stay outside, in seconds, when the nearest frame is m away:
// 0.1 s from 120 on, 0.18 s from 60, 0.28 s from 24, 0.45 s below that.
double dwellSeconds(double m);

// What one poll sees.
struct Observation {
    double now = 0;                      // seconds on a steady clock
    QPointF pointer;
    std::vector<QRectF> panelFrames;     // the visible panels (the list panel, the detail panel)
    std::optional<QRectF> buttonFrame;   // the tray icon, when its place is known
    bool holdOpen = false;               // the user works in a dialog of the panels (an edit, a folder chooser)
};

// The state kept between polls: when the pointer was first seen outside.
struct Tracker {
    std::optional<double> firstOutside;
};

// True when the panel is to close now. Never while a dialog of the panel holds it open
// (the pointer may rest anywhere then, the dwell starts afresh once it is gone). Inside (within a panel or the grown icon frame,
// or near the icon) forgets the first-outside time; outside starts it and closes once the
// dwell for the current distance has passed.
bool shouldClose(Tracker& tracker, const Observation& observation);

} // namespace ClipboardPointerDismissal

} // namespace kelmar
