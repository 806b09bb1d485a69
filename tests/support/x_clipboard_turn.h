#pragma once

#include "platform/expected.h"
#include "platform/file_lock.h"
#include "platform/posix_error.h"

namespace kelmar::testing {

// The X server's clipboard is one for every test the run starts on the display at the
// same time: tests that own it take turns by this lock, or their owners take the
// clipboard from each other. It lives outside the per-test temporary home on purpose,
// named after $DISPLAY. Taken once, it is held until the test program has ended: Qt gives
// up the clipboard it owns only as the program ends, and doing so then would clear
// another program's copy that came meanwhile.
Expected<void, PosixError> takeXClipboardTurn();

} // namespace kelmar::testing
