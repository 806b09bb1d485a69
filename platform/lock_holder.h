#pragma once

#include <QString>

#include <optional>

#include <sys/types.h>

namespace kelmar {

// The process that holds an exclusive flock on a file, as the kernel lists it in
// /proc/locks (matched by the file's device and inode). None when nobody holds one,
// the file does not exist, or the holder is outside this process's view.
// The answer can be stale the moment it is given: open a ProcessHandle on the number and
// ask again to be sure the handle names the holder.
std::optional<pid_t> exclusiveLockHolder(const QString& path);

} // namespace kelmar
