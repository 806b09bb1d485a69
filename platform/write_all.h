#pragma once

#include "platform/expected.h"

#include <cstddef>

namespace kelmar {

// Writes every byte to a descriptor, going on after short writes and interruptions;
// fails with the errno of the write that failed. It calls nothing but write(), so a
// child process may use it between fork and exec.
Expected<void, int> writeAll(int fd, const char* data, std::size_t length);

} // namespace kelmar
