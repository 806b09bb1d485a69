/*
 * Lists live processes by walking the numeric entries of /proc, keeping those whose executable
 * path can be read and whose stat does not mark them ended.
 */
#include "platform/running_processes.h"

#include "platform/directory_listing.h"
#include "platform/durable_file.h"
#include "platform/proc_entries.h"
#include "platform/process_handle.h"
#include "platform/unique_fd.h"

#include <fcntl.h>

namespace kelmar {
namespace {

bool hasEnded(pid_t pid)
{
    const auto stat = readWholeFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // A stat file that cannot be read counts as ended.
    return !stat || processStatSaysEnded(*stat);
}

} // namespace

std::vector<RunningProcess> runningProcesses()
{
    std::vector<RunningProcess> found;
    const UniqueFd proc(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A failed open carries its errno in the listing's own Expected shape, so either failure
    // returns the empty list.
    const auto names = proc.isValid() ? listFolder(proc.get()) : Expected<std::vector<QByteArray>, int>(unexpected(errno));
    if (!names)
        return found;
    for (const QByteArray& name : *names) {
        const std::optional<pid_t> pid = processIdOfProcEntry(name);
        if (!pid)
            continue;
        auto executable = processExecutablePath(*pid);
        if (!executable || hasEnded(*pid))
            continue;
        found.push_back({*pid, std::move(*executable)});
    }
    return found;
}

} // namespace kelmar
