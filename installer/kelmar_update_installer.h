#pragma once

#include "installer/install_failure.h"
#include "installer/installer_arguments.h"
#include "platform/expected.h"
#include "platform/process_handle.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kelmar {

// The update installer program: checks a downloaded update archive once more, ends the
// running application, exchanges the application bundle for the new build under the
// journal of UpdateTransaction, relaunches it and keeps it only if it stays running;
// otherwise it restores the previous build. Its recovery form finishes or undoes an
// interrupted exchange. It runs on one thread, synchronously, and reports only through
// its exit status, its one failure line, the journal and the bundles it leaves.
class KelmarUpdateInstaller final {
public:
    KelmarUpdateInstaller() = delete;

    using Result = Expected<void, InstallFailure>;

    // The program entry: runs install(arguments:) and answers the exit status (0, or 1
    // after the failure report).
    static int main(const QStringList& arguments);

    // The whole job, for either form of the command line.
    static Result install(const QStringList& arguments);

    // 64 lower-case hexadecimal digits of the archive's SHA-256.
    static Expected<QString, InstallFailure> archiveSHA256(const QString& archive);

    // The shared version order (HostReleaseVersion).
    static bool releaseIsNewer(const QString& version, const QString& build, const QString& thanVersion,
                               const QString& thanBuild);

    // Whether an instance of the application at the location shows up within 10 seconds
    // and is still the same running instance 1.5 seconds later.
    static bool didRemainRunning(const QString& bundleID, const QString& location);

    // Waits (at most 10 seconds) until the launched process holds the single-instance claim
    // or has ended. The exchange lock is held meanwhile, so the relaunch watchdog, which
    // reopens the application when no instance runs, cannot start a second copy in between.
    static void waitUntilInstanceOrEnd(pid_t launched);

    // The place this installer works in: the private per-user temporary folder.
    static QString temporaryFolder();

private:
    static Result installUpdate(const InstallRequest& request);
    // The pre-checks of the installed application for a certificate identity.
    static Result checkInstalledApplication(const InstallRequest& request);
    // The signature gate of the new build.
    static Result checkNewBuildSignature(const InstallRequest& request, const QString& newBuild);
    // The process the command line names, checked against the installed program.
    static Expected<std::optional<ProcessHandle>, InstallFailure> checkedProcess(const InstallRequest& request,
                                                                                 const QString& installedExecutable);
    static Result endApplication(const std::optional<ProcessHandle>& process);
    static Result exchangeAndRelaunch(const InstallRequest& request, const QString& newBuild);
    static Result relaunch(const QString& app);
};

} // namespace kelmar
