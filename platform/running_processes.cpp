#include "platform/running_processes.h"

#include "platform/directory_listing.h"
#include "platform/durable_file.h"
#include "platform/process_handle.h"
#include "platform/unique_fd.h"

#include <fcntl.h>


namespace kelmar {
namespace {

// The state letter of /proc/PID/stat: the first field after the command's closing ')'.
bool hasEnded(pid_t pid)
{
    const auto stat = readWholeFile(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat)
        return true;
    const qsizetype close = stat->lastIndexOf(')');
    if (close < 0 || close + 2 >= stat->size())
        return true;
    const char state = stat->at(close + 2);
    return state == 'Z' || state == 'X';
}

} // namespace

std::vector<RunningProcess> runningProcesses()
{
    std::vector<RunningProcess> found;
    const UniqueFd proc(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const auto names = proc.isValid() ? listFolder(proc.get()) : Expected<std::vector<QByteArray>, int>(unexpected(errno));
    if (!names)
        return found;
    for (const QByteArray& name : *names) {
        bool numeric = false;
        const pid_t pid = static_cast<pid_t>(name.toInt(&numeric));
        if (!numeric || pid <= 0)
            continue;
        auto executable = processExecutablePath(pid);
        if (!executable || hasEnded(pid))
            continue;
        found.push_back({pid, std::move(*executable)});
    }
    return found;
}

} // namespace kelmar
