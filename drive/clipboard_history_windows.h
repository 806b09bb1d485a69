#pragma once

namespace kelmar {

// Activates the program and brings each of its shown "Kelmar Clipboard History" windows
// to the front (restoring a minimised one); hidden windows stay hidden.
void bringHistoryWindowsForward();

} // namespace kelmar
