#pragma once

#include <QString>

#include <sys/types.h>
#include <vector>

namespace kelmar {

struct RunningProcess final {
    pid_t pid = 0;
    QString executablePath; // the program file, links resolved
};

// Every live process whose program file we may read (in practice this user's), in the
// order /proc lists them; processes that have ended but were not yet collected are left out.
std::vector<RunningProcess> runningProcesses();

} // namespace kelmar
