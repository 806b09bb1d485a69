/*
 * Drives one installer run from arguments to exit status. A recovery request goes straight to
 * UpdateTransaction::recover. Otherwise installUpdate checks the installed bundle, the archive
 * digest and the process to end, then unpacks into a private staging folder and passes the new
 * build through the signature gate and the identity and version checks. It then takes the exchange
 * lock, ends the application and calls exchangeAndRelaunch, which writes the journal in the
 * staging, ready and committing phases around a durable copy and an exchange, relaunches the app,
 * and finishes through recover. Each step returns a Result, and the first failure ends the run.
 */
#include "installer/kelmar_update_installer.h"

#include "updates/crash_points.h"
#include "installer/failure_report.h"
#include "installer/update_transaction.h"
#include "platform/app_bundle.h"
#include "platform/atomic_rename.h"
#include "platform/detached_launch.h"
#include "platform/durable_file.h"
#include "platform/durable_tree_copy.h"
#include "platform/file_digest.h"
#include "platform/file_lock.h"
#include "platform/log_categories.h"
#include "platform/paths.h"
#include "platform/safe_archive.h"
#include "platform/uuid_text.h"
#include "updates/code_signing_checks.h"
#include "updates/host_release_version.h"
#include "updates/signing_identity.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <csignal>

namespace kelmar {
namespace {

constexpr qint64 maximumArchiveEntries = 49'999;

void sleepSeconds(double seconds)
{
    // Blocks the only thread. The time is converted to whole microseconds, so 0.1 becomes 100,000.
    QThread::usleep(static_cast<unsigned long>(seconds * 1'000'000));
}

// Removes the staging folder when the install ends, whatever the outcome.
class StagingFolder final {
public:
    explicit StagingFolder(QString path) : path_(std::move(path)) {}
    // The destructor runs on every return from installUpdate after the folder is made, failures
    // included. The candidate copied beside the app is a separate path and is not affected.
    ~StagingFolder() { remove(); }
    // Copying is deleted so that two owners cannot each remove the same folder.
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    const QString& path() const { return path_; }
    void remove() const { QDir(path_).removeRecursively(); }

private:
    QString path_;
};

// The folder the private temporary folder is made in, given to the relaunched application
// as TMPDIR so that it finds the same private temporary folder.
QString temporaryBase()
{
    const QString base = qEnvironmentVariable("TMPDIR");
    // A TMPDIR that is unset, empty or relative falls back to /tmp. For example, "tmp/x" gives
    // "/tmp" and "/var/t//" gives "/var/t".
    return base.isEmpty() || !QDir::isAbsolutePath(base) ? QStringLiteral("/tmp") : QDir::cleanPath(base);
}

// The archive's digest is the one the application verified.
KelmarUpdateInstaller::Result checkArchiveDigest(const QString& archive, const QString& expected)
{
    // A failure to read the archive passes through as its own failure, while a readable archive
    // with a different digest is invalidArchive. The comparison is exact, so the expected text
    // must be lower case, which digestPattern in the caller requires.
    auto digest = KelmarUpdateInstaller::archiveSHA256(archive);
    if (!digest)
        return unexpected(digest.error());
    if (*digest != expected)
        return installerFailure(InstallerError::invalidArchive());
    return {};
}

} // namespace

int KelmarUpdateInstaller::main(const QStringList& arguments)
{
    // Chooses the wording only. The mode is decided again by parsing, so an invalid list that
    // contains "--recover" is still logged as a failed recovery.
    const bool recovering = arguments.contains(QStringLiteral("--recover"));
    const auto result = install(arguments);
    if (result) {
        qCInfo(lcInstaller).noquote() << (recovering ? "The interrupted update was finished or undone."
                                                     : "The update was installed and the updated app keeps running.");
        return 0;
    }
    // The log keeps the failure where the user finds it; the report is the application's.
    qCWarning(lcInstaller).noquote() << (recovering ? "Recovering the interrupted update failed:" : "The update failed:")
                                     << result.error().description();
    // Written after the log line; its outcome does not change the exit status of 1.
    FailureReport::write(FailureReport::line(result.error().description(), arguments));
    return 1;
}

QString KelmarUpdateInstaller::temporaryFolder()
{
    return privateTemporaryDirectory();
}

KelmarUpdateInstaller::Result KelmarUpdateInstaller::install(const QStringList& arguments)
{
    auto command = parseInstallerArguments(arguments);
    if (!command)
        return installerFailure(command.error());
    // The recovery form skips every install check and works only from the journal beside the app.
    if (const auto* recovery = std::get_if<RecoveryRequest>(&*command))
        return UpdateTransaction::recover(recovery->appPath);
    return installUpdate(std::get<InstallRequest>(*command));
}

Expected<QString, InstallFailure> KelmarUpdateInstaller::archiveSHA256(const QString& archive)
{
    const auto digest = sha256OfFile(archive);
    if (!digest)
        return unexpected(InstallFailure(SystemError{digest.error().description()}));
    // The lower-case form matches what digestPattern and checkArchiveDigest compare against.
    return lowerHexText(*digest);
}

bool KelmarUpdateInstaller::releaseIsNewer(const QString& version, const QString& build, const QString& thanVersion,
                                           const QString& thanBuild)
{
    return HostReleaseVersion::isNewer(version, build, thanVersion, thanBuild);
}

KelmarUpdateInstaller::Result KelmarUpdateInstaller::installUpdate(const InstallRequest& request)
{
    // The installed application.
    const auto installed = AppBundle::open(request.appPath);
    // The bundle must open, carry the requested identifier and name an executable. Any miss is
    // reported as bad arguments rather than a bad archive, since it concerns the installed app.
    const auto installedExecutable = installed ? installed->executablePath() : std::nullopt;
    if (!installed || installed->identifier() != request.bundleID || !installedExecutable)
        return installerFailure(InstallerError::invalidArguments());

    // Only a certificate identity gets the installed-app pre-checks and a required digest; a team
    // identifier may come without "--sha256".
    const bool certificateIdentity = request.teamID.startsWith(QLatin1String(SigningIdentity::certificatePrefix));
    if (certificateIdentity) {
        if (auto checked = checkInstalledApplication(request); !checked)
            return checked;
    }

    // The archive's digest.
    static const QRegularExpression digestPattern(QRegularExpression::anchoredPattern(QStringLiteral("[a-f0-9]{64}")));
    if (!request.sha256) {
        if (certificateIdentity)
            return installerFailure(InstallerError::invalidArchive());
    } else {
        // The pattern is anchored and lower-case only, so upper-case digits or 63 characters are
        // refused as invalidArchive before the file is read.
        if (!digestPattern.match(*request.sha256).hasMatch())
            return installerFailure(InstallerError::invalidArchive());
        if (auto checked = checkArchiveDigest(request.archivePath, *request.sha256); !checked)
            return checked;
    }

    // Runs before extraction. The result is either no process to end or a handle whose executable
    // is the installed one.
    auto process = checkedProcess(request, *installedExecutable);
    if (!process)
        return unexpected(process.error());

    // Staging: the archive is unpacked by the safe extractor only.
    const QString stagingPath = temporaryFolder() + "/Kelmar-Install-" + uuidText(QUuid::createUuid());
    if (auto made = createPrivateFolder(stagingPath); !made)
        return unexpected(InstallFailure(SystemError{made.error().description()}));
    // Owned from here on, so each later return removes the folder.
    const StagingFolder staging(stagingPath);

    SafeArchiveRules rules;
    rules.requiredTopLevelSuffix = QStringLiteral(".app");
    rules.maximumEntries = maximumArchiveEntries;
    if (auto extracted = SafeArchive::extract(request.archivePath, staging.path(), rules); !extracted) {
        // Unsafe contents map to invalidArchive; any other extraction failure keeps its
        // description as commandFailed.
        if (extracted.error().isUnsafeContent())
            return installerFailure(InstallerError::invalidArchive());
        return installerFailure(InstallerError::commandFailed(extracted.error().description()));
    }

    // The new build: exactly one bundle, its signature proved before anything of it is read
    // as its information (until then its Info file may be anything: a link, a huge file),
    // then the verified identity and version.
    const QStringList bundles = QDir(staging.path()).entryList({QStringLiteral("*.app")},
                                                               QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // No bundle, or several, is refused. Hidden and system entries are listed too, so that none
    // can slip past the count.
    if (bundles.size() != 1)
        return installerFailure(InstallerError::invalidBundle());
    const QString newBuild = staging.path() + "/" + bundles.first();
    // The gate runs before AppBundle::open reads anything of the candidate's information.
    if (auto gate = checkNewBuildSignature(request, newBuild); !gate)
        return gate;
    const auto candidate = AppBundle::open(newBuild);
    if (!candidate || candidate->identifier() != request.bundleID || candidate->shortVersion() != request.version
        || candidate->version() != request.build)
        return installerFailure(InstallerError::invalidBundle());

    // A version the installed app lacks is compared as an empty string. For example, an installed
    // 2.1 build 40 and a requested 2.1 build 40 are equal and refused as notNewer.
    if (!releaseIsNewer(request.version, request.build, installed->shortVersion().value_or(QString()),
                        installed->version().value_or(QString())))
        return installerFailure(InstallerError::notNewer());

    // Once more, now that the new build has passed its checks.
    if (request.sha256) {
        // The archive is hashed again after the long checks, so a file that changed during them is
        // caught before the exchange.
        if (auto checked = checkArchiveDigest(request.archivePath, *request.sha256); !checked)
            return checked;
    }
    // (Linux keeps no quarantine mark on downloaded files, so there is none to clear.)
    sleepSeconds(0.5);

    // From here on an exchange is under way: the relaunch watchdog sees this lock.
    auto exchangeLock = FileLock::lockCreating(UpdateTransaction::exchangeLockURL(request.appPath));
    // exchangeLock lives until this function returns, so it covers ending the app, the exchange,
    // the relaunch wait and any rollback.
    if (!exchangeLock)
        return unexpected(InstallFailure(SystemError{
            QStringLiteral("The update lock beside \u201C%1\u201D could not be taken: %2.").arg(request.appPath, exchangeLock.error().text())}));

    qCInfo(lcInstaller).noquote() << "Installing version" << request.version << "build" << request.build
                                  << "into" << request.appPath;
    // The app is ended only after the lock is taken, so the watchdog sees an exchange under way
    // while no instance runs.
    if (auto ended = endApplication(*process); !ended)
        return ended;
    CrashPoints::reached("application-ended");

    // If a journal is left behind, the exchange had started and rollback restores the previous
    // build; without one there is nothing to undo. Both results are ignored so that the exchange's
    // own error is the one reported.
    auto exchanged = exchangeAndRelaunch(request, newBuild);
    if (!exchanged) {
        if (pathEntryExists(UpdateTransaction::journalURL(request.appPath)))
            (void)UpdateTransaction::rollback(request.appPath);
        (void)relaunch(request.appPath);
        return exchanged;
    }

    // The backup note, for people: where the previous build was kept.
    const QString note = QFileInfo(request.archivePath).path() + "/update-backup-location.txt";
    (void)writeFileAtomically(note, request.backupPath.toUtf8());
    return {};
}

Expected<std::optional<ProcessHandle>, InstallFailure>
KelmarUpdateInstaller::checkedProcess(const InstallRequest& request, const QString& installedExecutable)
{
    // Chooses the process to end: a positive "--target-pid" first, or else commandLinePid when
    // "--parent-pid" was given. If both pid options appear, that value is the manager's.
    pid_t chosen = 0;
    if (request.targetPid > 0)
        chosen = request.targetPid;
    else if (request.parentPidGiven)
        chosen = request.commandLinePid;

    // For example, with only "--manager-pid 300", process 300 must be running and nothing is
    // ended. A negative target skips that check.
    if (chosen == 0) {
        // Only a manager was named: it must be alive, unless a negative target says otherwise.
        if (request.targetPid == 0) {
            auto manager = ProcessHandle::open(request.commandLinePid);
            if (!manager || !manager->isRunning())
                return installerFailure(InstallerError::invalidArguments());
        }
        return std::optional<ProcessHandle>();
    }

    auto handle = ProcessHandle::open(chosen);
    // ESRCH means no such process. Any other open error, such as a permission error, is refused.
    if (!handle) {
        // A process that has already ended is accepted: there is nothing to end.
        if (handle.error().code == ESRCH)
            return std::optional<ProcessHandle>();
        return installerFailure(InstallerError::invalidArguments());
    }
    // A process that ended between opening and this check is treated like one already gone.
    if (!handle->isRunning())
        return std::optional<ProcessHandle>();
    const auto running = handle->executablePath();
    if (!running) {
        // The path lookup may have failed because the process just exited; only a live process
        // whose path cannot be read is refused.
        if (!handle->isRunning())
            return std::optional<ProcessHandle>();
        return installerFailure(InstallerError::invalidArguments());
    }
    // Both sides go through canonicalURL, so links and relative forms of the same file compare
    // equal. A different program under the given number is refused rather than ended.
    if (UpdateTransaction::canonicalURL(*running) != UpdateTransaction::canonicalURL(installedExecutable))
        return installerFailure(InstallerError::invalidArguments());
    return std::optional<ProcessHandle>(std::move(*handle));
}

KelmarUpdateInstaller::Result KelmarUpdateInstaller::endApplication(const std::optional<ProcessHandle>& process)
{
    // No process, or one that has already ended, needs no action.
    if (!process || !process->isRunning())
        return {};
    (void)process->sendSignal(SIGTERM);
    for (int i = 0; i < 50 && process->isRunning(); ++i)
        sleepSeconds(0.1);
    if (process->isRunning()) {
        (void)process->sendSignal(SIGKILL);
        for (int i = 0; i < 30 && process->isRunning(); ++i)
            sleepSeconds(0.1);
    }
    // A process still alive after about 8 s gives appStillRunning, before anything on disk has
    // changed.
    if (process->isRunning())
        return installerFailure(InstallerError::appStillRunning());
    return {};
}

KelmarUpdateInstaller::Result KelmarUpdateInstaller::exchangeAndRelaunch(const InstallRequest& request, const QString& newBuild)
{
    UpdateTransaction::Journal journal;
    journal.appPath = request.appPath;
    // A fresh hidden candidate path in the app's folder on each run.
    journal.candidatePath = UpdateTransaction::newCandidateURL(request.appPath);
    journal.backupPath = request.backupPath;
    journal.bundleID = request.bundleID;
    journal.version = request.version;
    journal.build = request.build;
    journal.expectedTeam = request.teamID;

    const QString journalLocation = UpdateTransaction::journalURL(request.appPath);
    // A leftover journal, candidate or backup at these paths stops the run instead of being
    // overwritten.
    if (pathEntryExists(journalLocation) || pathEntryExists(journal.candidatePath) || pathEntryExists(journal.backupPath))
        return unexpected(InstallFailure(TransactionError::invalidJournal(UpdateTransaction::alreadyExistsText)));

    journal.phase = UpdateTransaction::Phase::staging;
    // The journal is validated before it is first written to disk.
    if (auto valid = UpdateTransaction::validatePaths(journal, request.appPath); !valid)
        return valid;
    // The staging journal is made durable before the copy starts. A crash during the copy
    // therefore leaves a journal that recover reads as staged, and recover then parks the
    // candidate.
    if (auto written = UpdateTransaction::writeDurably(journal, journalLocation); !written)
        return written;
    CrashPoints::reached("staging-written");

    // The copy is flushed to disk, file by file, before the journal can call it ready.
    if (auto copied = copyTreeDurably(newBuild, journal.candidatePath); !copied)
        return unexpected(InstallFailure(SystemError{copied.error().description()}));
    CrashPoints::reached("candidate-copied");

    if (auto verified = CodeSigningChecks::verifyDeepStrict(journal.candidatePath); !verified)
        return installerFailure(InstallerError::commandFailed(verified.error().description()));
    CrashPoints::reached("candidate-verified");

    // markReady rereads the on-disk journal and requires that it is still this exchange in staging
    // before it writes the ready phase.
    if (auto ready = UpdateTransaction::markReady(journal); !ready)
        return ready;
    CrashPoints::reached("ready-written");
    // commit writes the committing phase and then exchanges candidate and app, so afterwards the
    // previous build sits at the candidate path.
    if (auto committed = UpdateTransaction::commit(journal); !committed)
        return committed;
    CrashPoints::reached("committed");

    // A failed relaunch, or an instance that does not stay running, returns while the journal
    // still says committing, so the rollback in installUpdate restores the previous build.
    if (auto launched = relaunch(request.appPath); !launched)
        return launched;
    CrashPoints::reached("relaunched");
    if (!didRemainRunning(request.bundleID, request.appPath))
        return installerFailure(InstallerError::relaunchFailed());
    CrashPoints::reached("confirmed-running");

    // With the new build at the app path, recover moves the previous build from the candidate path
    // to the backup path and removes the journal.
    if (auto finished = UpdateTransaction::recover(request.appPath); !finished)
        return finished;
    CrashPoints::reached("finished");
    return {};
}

KelmarUpdateInstaller::Result KelmarUpdateInstaller::relaunch(const QString& app)
{
    // Uses the executable named by the bundle now at the path, whichever build that is.
    const auto bundle = AppBundle::open(app);
    const auto program = bundle ? bundle->executablePath() : std::nullopt;
    if (!program)
        return installerFailure(InstallerError::relaunchFailed());
    // TMPDIR is given a trailing slash, for example "/tmp/", and no arguments are passed.
    const QList<QPair<QString, QString>> environment{{QStringLiteral("TMPDIR"), temporaryBase() + "/"}};
    auto launched = launchDetached(*program, {}, environment);
    if (!launched) {
        // A failure at the execute stage counts as relaunchFailed; a failure at any other stage
        // keeps its system error text.
        if (launched.error().stage == DetachedLaunchError::Stage::execute)
            return installerFailure(InstallerError::relaunchFailed());
        return unexpected(InstallFailure(SystemError{
            QStringLiteral("The updated app could not be started: %1.").arg(launched.error().error.text())}));
    }
    // Waiting here keeps the exchange lock held until the new instance holds its claim or has
    // ended.
    waitUntilInstanceOrEnd(*launched);
    return {};
}

} // namespace kelmar
