// The installer's check that a relaunched application stays running.
#include "installer/kelmar_update_installer.h"

#include "installer/update_transaction.h"
#include "platform/app_bundle.h"
#include "platform/running_processes.h"
#include "platform/single_instance.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <unistd.h>

namespace kelmar {
namespace {

// The running instances of the application at a bundle location: processes whose
// program lies directly in that bundle's Contents/MacOS and whose bundle has the identifier.
std::optional<pid_t> firstInstance(const QString& bundleID, const QString& canonicalLocation)
{
    // A location whose Info cannot be read, or whose identifier differs, has no instance, whatever
    // runs from it.
    const auto info = AppBundle::readInfo(canonicalLocation);
    if (!info || AppBundle::infoText(*info, AppBundle::identifierKey) != bundleID)
        return std::nullopt;
    const QString programFolder = canonicalLocation + "/" + AppBundle::executableFolderRelativePath;
    for (const RunningProcess& process : runningProcesses()) {
        // The installer's own process is never counted.
        if (process.pid == ::getpid())
            continue;
        // Compares the folder holding the program with the bundle's program folder, so programs in
        // subfolders or elsewhere don't count. The first match wins.
        if (QFileInfo(process.executablePath).path() == programFolder)
            return process.pid;
    }
    return std::nullopt;
}

// Checks the same process again: it must still run, its program must still lie in the bundle's
// program folder, and the bundle must still carry the identifier.
bool isStillInstance(const ProcessHandle& handle, const QString& bundleID, const QString& canonicalLocation)
{
    if (!handle.isRunning())
        return false;
    const auto program = handle.executablePath();
    if (!program || QFileInfo(*program).path() != canonicalLocation + "/" + AppBundle::executableFolderRelativePath)
        return false;
    const auto info = AppBundle::readInfo(canonicalLocation);
    return info && AppBundle::infoText(*info, AppBundle::identifierKey) == bundleID;
}

} // namespace

// Polls every 100 ms for up to 10 s until an instance appears. It then waits 1.5 s and reports
// whether that same process is still an instance. Paths are compared in the canonical form.
bool KelmarUpdateInstaller::didRemainRunning(const QString& bundleID, const QString& location)
{
    const QString canonicalLocation = UpdateTransaction::canonicalURL(location);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10'000) {
        if (const auto pid = firstInstance(bundleID, canonicalLocation)) {
            auto handle = ProcessHandle::open(*pid);
            // A process that cannot be opened counts as not having stayed running.
            if (!handle)
                return false;
            QThread::usleep(1'500'000);
            return isStillInstance(*handle, bundleID, canonicalLocation);
        }
        QThread::usleep(100'000);
    }
    return false;
}

// Returns as soon as the launched process becomes the single running instance, or when it exits,
// or after 10 s. It returns at once if the process cannot be opened, and it reports none of these
// outcomes.
void KelmarUpdateInstaller::waitUntilInstanceOrEnd(pid_t launched)
{
    const auto process = ProcessHandle::open(launched);
    if (!process)
        return;
    const QString folder = SingleInstance::defaultFolder();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10'000 && process->isRunning()) {
        if (SingleInstance::runningInstance(folder) == launched)
            return;
        QThread::usleep(50'000);
    }
}

} // namespace kelmar
