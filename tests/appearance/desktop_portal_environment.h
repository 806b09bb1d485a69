#pragma once

#include "support/fake_desktop_portal.h"

namespace kelmar::testing {

// The fake desktop portal of this test program, on a private session bus of its own. It
// is registered before the first test runs, so the process-wide desktop appearance reads
// it from its start; nothing when no bus could be started.
FakeDesktopPortal* fakeDesktopPortal();

// Sets the portal's animation setting and waits until the desktop appearance saw it.
bool setDesktopAnimations(bool enabled);
// Sets the portal's colour scheme (1 dark, 2 light) and waits until it was seen.
bool setDesktopColorScheme(uint preference);

} // namespace kelmar::testing
