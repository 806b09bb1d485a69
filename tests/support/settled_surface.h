#pragma once

class QWidget;

namespace kelmar::testing {

// Waits until the surface is shown and still: its window is exposed, everything posted
// to the event loop (layouts, repaints, queued calls) has been handled, no animation of
// a set length in its window runs any more and a further turn of layouts moves nothing.
// Endless animations (a busy bar, a breathing dot) do not count. For pictures and for
// checks of what a window shows.
bool waitUntilSettled(QWidget& surface, int timeoutMilliseconds = 10'000);

// Whether no animation of a set length runs in the window (endless ones do not count).
bool animationsRest(const QWidget& window);

} // namespace kelmar::testing
