#pragma once

namespace kelmar::FreedMemoryWipe {

// Whether every block of memory this program frees is wiped first, so that a copy taken
// off the clipboard and then deleted or cleared is not left readable in the heap's free
// lists (where a later look at the process's memory, a core file or the swap would find
// it). The program's own code never needs to remember each temporary string a text
// passed through on its way.
//
// The wipe replaces the C library's free() and realloc() in the program that calls this
// function: calling it is what links the replacement in (a program that never does
// frees as usual). Under AddressSanitizer, which owns the allocator, freed blocks are
// filled by its own option instead. True in both cases.
bool isOn();

} // namespace kelmar::FreedMemoryWipe
