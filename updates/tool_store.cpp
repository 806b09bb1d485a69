/*
 * Runs the host application's update service: start-up recovery and receipt reconciliation,
 * release-catalog checks, verified downloads, a preflight of the archive and the hand-over to a
 * detached installer, plus a bounded history of check results. All system access (settings, clock,
 * running bundle, process launch, termination) comes through the injected Environment, so one
 * ToolStore can run against real or substitute services. The published state (message, flow state,
 * checking and downloading flags, progress, available and pending update) lives in members changed
 * only through setters that emit change signals. The expected order is finishStartUp, then checks,
 * then downloadAppUpdate, then installDownloadedAppUpdate; each later step returns early when the
 * state an earlier one leaves is missing.
 */
#include "updates/tool_store.h"

#include "platform/detached_launch.h"
#include "platform/device_identity.h"
#include "platform/durable_file.h"
#include "platform/settings_registry.h"
#include "platform/uuid_text.h"
#include "platform/main_bundle.h"
#include "platform/message_format.h"
#include "platform/paths.h"
#include "platform/timestamp.h"
#include "platform/user_defaults.h"
#include "updates/code_signing_checks.h"
#include "updates/host_release_version.h"
#include "updates/host_update_reconciliation.h"
#include "updates/update_preflight.h"
#include "updates/release_source.h"
#include "updates/update_download.h"
#include "platform/log_categories.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <QFile>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSysInfo>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

namespace kelmar {
namespace {

// The termination callback lives in a function-local static, so setApplicationTerminationRequest
// may run before or after systemEnvironment; the requestTermination lambda reads it only when
// called, and does nothing while it is still empty.
std::function<void()>& applicationTerminationRequest()
{
    static std::function<void()> request;
    return request;
}

} // namespace

// Builds the environment on the real system; each lambda queries its source at call time, while
// the storage folder and companion tool setup are computed once here.
ToolStore::Environment ToolStore::systemEnvironment()
{
    Environment environment;
    environment.defaults = &UserDefaults::standard();
    environment.runningApplication = [] {
        // Without a main bundle, the identifier, versions and certificate pin stay unset, and only
        // the system version and CPU architecture are filled.
        RunningApplication running;
        if (const auto bundle = MainBundle::current()) {
            running.bundleIdentifier = bundle->identifier();
            running.version = bundle->shortVersion();
            running.build = bundle->version();
            running.certificatePin = CodeSigningChecks::certificatePolicy(bundle->path());
        }
        running.systemVersion = DeviceIdentity::systemVersion();
        running.architecture = QSysInfo::currentCpuArchitecture();
        return running;
    };
    // Whole milliseconds become fractional seconds, for example 1500 ms gives 1.5.
    environment.secondsSince1970 = [] { return QDateTime::currentMSecsSinceEpoch() / 1000.0; };
    environment.bundlePath = []() -> std::optional<QString> {
        if (const auto bundle = MainBundle::current())
            return bundle->path();
        return std::nullopt;
    };
    // A launch failure is reduced to its error text; a success gives the started process
    // identifier as a qint64.
    environment.startInstaller = [](const QString& program, const QStringList& arguments) -> Expected<qint64, QString> {
        auto started = launchDetached(program, arguments);
        if (!started)
            return unexpected(started.error().error.text());
        return static_cast<qint64>(*started);
    };
    environment.processId = [] { return QCoreApplication::applicationPid(); };
    environment.requestTermination = [] {
        if (const auto& request = applicationTerminationRequest())
            request();
    };
    const auto bundle = MainBundle::current();
    // With no bundle, the identifier passed to updateStorageFolder is nullopt.
    environment.storageFolder =
        updateStorageFolder(applicationSupportDirectory(), bundle ? bundle->identifier() : std::nullopt);
    environment.companionTools = CompanionTools::systemEnvironment(environment.storageFolder);
    return environment;
}

// Reads the automatic-update switch and the stored history from the defaults; the companion tools
// object exists only when the environment provides its settings.
ToolStore::ToolStore(Environment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)), network_(new QNetworkAccessManager(this))
{
    // Every member is touched only from the owning thread; pool work gets copies of what it needs.
    Q_ASSERT_X(QThread::currentThread() == thread(), "ToolStore", "the update service belongs to one thread");
    network_->setCookieJar(nullptr);
    UserDefaults& defaults = *environment_.defaults;
    automaticAppUpdatesEnabled_ = Settings::read(defaults, Settings::automaticUpdates);
    if (const auto stored = Settings::readData(defaults, Settings::updateHistory)) {
        // Stored history that cannot be decoded is ignored and the history starts empty.
        if (auto records = AppReleaseRecord::decodeList(*stored))
            appReleaseHistory_ = std::move(*records);
    }
    if (environment_.companionTools) {
        // Its start-up steps run last in finishStartUp().
        companionTools_ = new CompanionTools(*environment_.companionTools, this);
    }
}

ToolStore::~ToolStore() = default;

// Created on the first call with the system environment; the function-local static makes that
// creation happen once even with concurrent first calls.
ToolStore& ToolStore::shared()
{
    // Deliberately never destroyed: tasks of the process may use it until exit.
    static ToolStore* const store = new ToolStore(systemEnvironment());
    return *store;
}

void ToolStore::setApplicationTerminationRequest(std::function<void()> request)
{
    applicationTerminationRequest() = std::move(request);
}

QString ToolStore::receiptPath() const
{
    // The receipt sits directly in the storage folder under the fixed receipt file name.
    return environment_.storageFolder + QLatin1Char('/') + QLatin1String(HostUpdateReceipt::fileName);
}

std::optional<QString> ToolStore::runningBundlePath() const
{
    // Without a bundlePath callback there is no running bundle.
    return environment_.bundlePath ? environment_.bundlePath() : std::nullopt;
}

// Runs the start-up steps once, in order: host update recovery, receipt reconciliation, then the
// companion tools. startUp_ moves from idle to running to finished; a caller arriving while
// running waits for startUpFinished instead of running the steps twice. After each await the
// QPointer is checked, because the object may have been destroyed while suspended.
QCoro::Task<void> ToolStore::finishStartUp()
{
    if (startUp_ == StartUp::finished)
        co_return;
    if (startUp_ == StartUp::running) {
        co_await qCoro(this, &ToolStore::startUpFinished);
        co_return;
    }
    startUp_ = StartUp::running;
    // Each step reports its own problems through the published texts and never stops
    // the steps after it.
    QPointer<ToolStore> alive(this);
    co_await recoverInterruptedHostUpdateIfNeeded();
    if (!alive)
        co_return;
    co_await reconcileHostUpdateReceipt();
    if (!alive)
        co_return;
    // The companion tools' steps: recovery of the package journals in the "Tools"
    // folder, then loading and rebuilding the installed tool records.
    if (companionTools_) {
        co_await companionTools_->startUp();
        if (!alive)
            co_return;
    }
    // The state is set before the signal, so a slot that calls finishStartUp again returns at
    // once.
    startUp_ = StartUp::finished;
    Q_EMIT startUpFinished();
}

// A cheap check on this thread decides whether recovery may be needed; the recovery itself runs on
// a pool thread with copies of the path and limits, so the worker never touches this object.
QCoro::Task<void> ToolStore::recoverInterruptedHostUpdateIfNeeded()
{
    const std::optional<QString> bundle = runningBundlePath();
    if (!bundle || !hostUpdateRecoveryMayBeNeeded(*bundle))
        co_return;
    setHostUpdateState(HostUpdateFlowState::recovering());
    const HostUpdateRecoveryLimits limits = environment_.recoveryLimits;
    const QString bundlePath = *bundle;
    auto recovering = QtConcurrent::run([bundlePath, limits] { return recoverInterruptedHostUpdate(bundlePath, limits); });
    QPointer<ToolStore> alive(this);
    const std::optional<HostUpdateStartUpResult> result = co_await recovering;
    if (!alive)
        co_return;
    if (result)
        publish(*result);
    else if (hostUpdateState_.kind == HostUpdateFlowState::Kind::recovering)
        setHostUpdateState(HostUpdateFlowState::idle()); // the exchange finished on its own: nothing to report
}

// Skipped when there is no storage folder; the worker gets a snapshot of the current flow state
// because it cannot read the member itself.
QCoro::Task<void> ToolStore::reconcileHostUpdateReceipt()
{
    if (environment_.storageFolder.isEmpty())
        co_return;
    const QString receipt = receiptPath();
    const std::optional<QString> bundle = runningBundlePath();
    const HostUpdateFlowState current = hostUpdateState_;
    auto reconciling = QtConcurrent::run(
        [receipt, bundle, current] { return reconcileHostUpdateReceiptFile(receipt, bundle, current); });
    QPointer<ToolStore> alive(this);
    const std::optional<HostUpdateStartUpResult> result = co_await reconciling;
    if (alive && result)
        publish(*result);
}

// The message is set before the flow state, so handlers of the state change already see the new
// message.
void ToolStore::publish(const HostUpdateStartUpResult& result)
{
    setAppUpdateMessage(result.message);
    setHostUpdateState(result.state);
}

// The setting is written on every call, but the signal is emitted only for a real change.
void ToolStore::setAutomaticAppUpdatesEnabled(bool enabled)
{
    const bool changed = automaticAppUpdatesEnabled_ != enabled;
    automaticAppUpdatesEnabled_ = enabled;
    Settings::write(*environment_.defaults, Settings::automaticUpdates, enabled);
    if (changed)
        Q_EMIT automaticAppUpdatesEnabledChanged();
}

QCoro::Task<void> ToolStore::checkForAppUpdateIfDue()
{
    // The outcome of an earlier update is published before any check can replace it.
    if (startUp_ == StartUp::running)
        co_await finishStartUp();
    if (!automaticAppUpdatesEnabled_)
        co_return;
    // A stored time of 0 means no automatic check yet. With last = 1000 the check is due once now
    // - 1000 reaches automaticCheckInterval.
    const double last = Settings::read(*environment_.defaults, Settings::lastAutomaticUpdateCheck);
    const bool due = last == 0 || environment_.secondsSince1970() - last >= automaticCheckInterval;
    if (due)
        co_await checkForAppUpdate();
}

QCoro::Task<void> ToolStore::checkForAppUpdate()
{
    // A check's outcome is never overwritten by the start-up steps' later results.
    if (startUp_ == StartUp::running)
        co_await finishStartUp();
    // Only one check runs at a time; a second request while one is in flight is dropped.
    if (isCheckingAppUpdate_)
        co_return;
    setHostUpdateState(HostUpdateFlowState::checking());
    setCheckingAppUpdate(true);

    const std::optional<ReleaseSource> source = ReleaseSource::fromDefaults(*environment_.defaults);
    // Without a configured source no network request is made and no check time is recorded.
    if (!source) {
        finishCheck(CheckOutcome::notConfigured, std::nullopt, {});
        co_return;
    }
    QPointer<ToolStore> alive(this);
    // The network reply may arrive after the object is gone, hence the liveness check before
    // touching any member.
    const Expected<QByteArray, QString> body = co_await fetchReleaseCatalog(network_, *source);
    if (!alive)
        co_return;
    const RunningApplication running = environment_.runningApplication();
    if (!body) {
        qCWarning(lcUpdates) << "Release check failed:" << body.error();
        finishCheck(CheckOutcome::sourceFailure, std::nullopt, running);
        co_return;
    }
    const auto catalog = AppReleaseCatalog::decode(*body);
    // Only schema version 1 is accepted, and the running bundle must have an identifier for the
    // rules to match releases against.
    if (!catalog || catalog->schemaVersion != 1 || !running.bundleIdentifier) {
        qCWarning(lcUpdates) << "Release check failed:"
                             << (!catalog ? catalog.error() : QStringLiteral("unsupported schema or no own identifier"));
        finishCheck(CheckOutcome::sourceFailure, std::nullopt, running);
        co_return;
    }
    using ReleaseCatalogRules::Outcome;
    const auto evaluation = ReleaseCatalogRules::evaluate(*catalog, running, source->releaseHost);
    // Each rule outcome maps to the check outcome of the same name, and finishCheck runs for the
    // matching entry.
    static constexpr std::pair<Outcome, CheckOutcome> outcomes[] = {
        {Outcome::noRelease, CheckOutcome::noRelease}, {Outcome::untrusted, CheckOutcome::untrusted},
        {Outcome::incomplete, CheckOutcome::incomplete}, {Outcome::newer, CheckOutcome::newer},
        {Outcome::current, CheckOutcome::current}};
    for (const auto& [rule, outcome] : outcomes)
        if (rule == evaluation.outcome)
            finishCheck(outcome, evaluation.release, running);
}

// Publishes the outcome of a check as message and flow state, updates the available update and
// history, then stores the check time and clears the checking flag. Not-configured returns early,
// so it records neither time nor history; untrusted changes the available update but adds no
// history entry.
void ToolStore::finishCheck(CheckOutcome outcome, const std::optional<AppReleaseDocument>& release,
                            const RunningApplication& running)
{
    // A failure whose cause was logged where it was found is not logged again.
    auto failWith = [this](const QString& text, bool causeLogged = false) {
        if (!causeLogged)
            qCWarning(lcUpdates).noquote() << "Update check:" << text;
        setAppUpdateMessage(text);
        setHostUpdateState(HostUpdateFlowState::failed(text));
    };
    switch (outcome) {
    case CheckOutcome::notConfigured:
        // No check happened, so neither the time nor the history changes.
        failWith(KELMAR_MESSAGE("Updates are not configured: no release host is set."));
        setCheckingAppUpdate(false);
        return;
    case CheckOutcome::sourceFailure:
        // The cause was already logged in checkForAppUpdate, so it is not logged twice.
        failWith(KELMAR_MESSAGE("Could not check the official release source. Try again when online."), true);
        recordAppUpdateCheck(QStringLiteral("Check failed"), running);
        break;
    case CheckOutcome::noRelease:
        failWith(KELMAR_MESSAGE("No release is published for this Kelmar application yet."));
        setAvailableAppUpdate(std::nullopt);
        recordAppUpdateCheck(QStringLiteral("No published update"), running);
        break;
    case CheckOutcome::untrusted:
        failWith(KELMAR_MESSAGE("The published release does not match this installation’s trusted signing certificate "
                                "or trusted publisher policy."));
        setAvailableAppUpdate(std::nullopt);
        break;
    case CheckOutcome::incomplete:
        failWith(KELMAR_MESSAGE("The published release is incomplete or incompatible: check architecture, minimum "
                                "system version, ZIP URL, size and SHA-256."));
        setAvailableAppUpdate(std::nullopt);
        recordAppUpdateCheck(QStringLiteral("No published update"), running);
        break;
    // The newer case reads release unconditionally, so the evaluation must supply a release with
    // that outcome.
    case CheckOutcome::newer:
        setAppUpdateMessage(englishMessage(
            KELMAR_MESSAGE("Version %@ is available. Choose Install Update to download, verify and install inside the app."),
            release->version));
        setAvailableAppUpdate(release);
        setHostUpdateState(HostUpdateFlowState::updateAvailable(release->version, release->build));
        recordAppUpdateCheck(QStringLiteral("Update ") + release->version + QStringLiteral(" available"), running);
        break;
    case CheckOutcome::current:
        setAppUpdateMessage(englishMessage(KELMAR_MESSAGE("This app installation is up to date (version %@)."),
                                           running.version.value_or(QStringLiteral("0"))));
        setAvailableAppUpdate(std::nullopt);
        setHostUpdateState(HostUpdateFlowState::upToDate());
        // Being up to date makes any earlier download pointless, so its archive is deleted.
        discardDownloadedAppUpdate();
        recordAppUpdateCheck(QStringLiteral("Up to date"), running);
        break;
    }
    // Failures also store the check time, so an automatic check after a failed one waits the full
    // interval.
    Settings::write(*environment_.defaults, Settings::lastAutomaticUpdateCheck, environment_.secondsSince1970());
    setCheckingAppUpdate(false);
}

// Downloads and verifies the available update. Any unmet precondition returns silently: no
// available update, a download already running, no source, or a download URL outside the allowed
// release origin. The release is copied because availableAppUpdate_ may change while suspended.
QCoro::Task<void> ToolStore::downloadAppUpdate()
{
    const std::optional<ReleaseSource> source = ReleaseSource::fromDefaults(*environment_.defaults);
    if (!availableAppUpdate_ || isDownloadingAppUpdate_ || !source
        || !ReleaseCatalogRules::isAllowedReleaseOrigin(availableAppUpdate_->downloadURL, source->releaseHost))
        co_return;
    const AppReleaseDocument release = *availableAppUpdate_;
    setDownloadingAppUpdate(true);
    setAppUpdateProgress(0);
    setHostUpdateState(HostUpdateFlowState::downloading(0));

    QPointer<ToolStore> alive(this);
    // The callback holds only a QPointer, so reports after destruction or after the download ends
    // are ignored. Progress never goes back: reports of 0.4 then 0.3 leave 0.4 shown.
    auto progress = [alive](double fraction) {
        // The shown progress never goes back, and reports after the end change nothing.
        if (!alive || !alive->isDownloadingAppUpdate_)
            return;
        alive->setAppUpdateProgress(std::max(fraction, alive->appUpdateProgress_));
        alive->setHostUpdateState(HostUpdateFlowState::downloading(alive->appUpdateProgress_));
    };
    // A missing size or digest is passed on as 0 or an empty string.
    const UpdateDownloadRequest request{*release.downloadURL, release.fileSize.value_or(0), release.sha256.value_or(QString()),
                                        source->releaseHost};
    auto archive = co_await downloadVerifiedUpdate(network_, request, progress);
    // If the store is gone the verified archive is deleted, so it does not stay on disk with
    // nothing pointing to it.
    if (!alive) {
        if (archive)
            QFile::remove(*archive);
        co_return;
    }
    if (!archive) {
        const QString reason = archive.error().description();
        qCWarning(lcUpdates) << "The update download failed:" << reason;
        setAppUpdateMessage(englishMessage(KELMAR_MESSAGE("Update download or verification failed: %@"), reason));
        setHostUpdateState(HostUpdateFlowState::failed(reason));
        recordAppUpdateCheck(QStringLiteral("Download failed"), environment_.runningApplication());
        setDownloadingAppUpdate(false);
        co_return;
    }
    // An older archive is deleted only when it is a different file from the new one, so a download
    // landing on the same path is kept.
    if (pendingAppUpdate_ && pendingAppUpdate_->archive != *archive)
        QFile::remove(pendingAppUpdate_->archive); // an earlier download is replaced
    setAppUpdateProgress(1);
    setPendingAppUpdate(PendingAppUpdate{release, *archive});
    setAppUpdateMessage(KELMAR_MESSAGE("Update downloaded and verified. Review the version and choose Install Update."));
    setHostUpdateState(HostUpdateFlowState::awaitingConfirmation(release.version, release.build));
    setDownloadingAppUpdate(false);
}

// Deletes the pending archive and forgets both the pending and the available update; the flow
// state goes back to idle only if it was waiting for the install confirmation.
void ToolStore::discardDownloadedAppUpdate()
{
    if (pendingAppUpdate_)
        QFile::remove(pendingAppUpdate_->archive); // a failure to delete changes nothing else
    setPendingAppUpdate(std::nullopt);
    setAvailableAppUpdate(std::nullopt);
    if (hostUpdateState_.kind == HostUpdateFlowState::Kind::awaitingConfirmation)
        setHostUpdateState(HostUpdateFlowState::idle());
}

// Installs the pending update in stages: checks that change nothing, a preflight on a pool thread,
// then the hand-over. The receipt is written before the installer starts so the next start can
// reconcile the outcome, and removed again if the installer cannot start. On success the pending
// update is cleared and the application is asked to terminate so the installer can replace the
// bundle.
QCoro::Task<Expected<void, ToolStoreError>> ToolStore::installDownloadedAppUpdate()
{
    using Case = ToolStoreError::Case;
    // Checks that change nothing.
    if (!pendingAppUpdate_)
        co_return unexpected(ToolStoreError(Case::noDownloadedUpdate));
    // A copy, because the member may change while the preflight is awaited.
    const PendingAppUpdate pending = *pendingAppUpdate_;
    const AppReleaseDocument& release = pending.release;
    const RunningApplication running = environment_.runningApplication();
    const std::optional<QString> bundle = runningBundlePath();
    const std::optional<ReleaseSource> source = ReleaseSource::fromDefaults(*environment_.defaults);
    if (!running.bundleIdentifier || !bundle)
        co_return unexpected(ToolStoreError(Case::invalidUpdateSource));
    if (!source || !ReleaseCatalogRules::isAllowedReleaseOrigin(release.downloadURL, source->releaseHost))
        co_return unexpected(ToolStoreError(Case::invalidUpdateSource));
    const QString runningVersion = running.version.value_or(QStringLiteral("0"));
    const QString runningBuild = running.build.value_or(QStringLiteral("0"));
    // Missing running versions count as "0", so any published version compares as newer against an
    // unversioned build.
    if (!HostReleaseVersion::isNewer(release.version, release.build, runningVersion, runningBuild))
        co_return unexpected(ToolStoreError(Case::notNewer));
    // The team identifier comes from the release's signing data checked against the running
    // certificate pin; no team means the signature is not trusted.
    const std::optional<QString> team = ReleaseCatalogRules::hostSigningPolicy(release.codeSigning, running.certificatePin);
    if (!team)
        co_return unexpected(ToolStoreError(Case::untrustedSignature));

    // The preflight: digest, archive and signatures, on a pool thread.
    const QString app = QDir::cleanPath(QFileInfo(*bundle).absoluteFilePath());
    const QString sha256 = release.sha256.value_or(QString()).toLower();
    const UpdatePreflightRequest request{pending.archive, sha256, app, *running.bundleIdentifier, release.version, release.build, *team};
    auto checking = QtConcurrent::run([request] { return runUpdatePreflight(request); });
    QPointer<ToolStore> alive(this);
    const Expected<void, ToolStoreError> checked = co_await checking;
    // If the store was destroyed during the preflight the install is abandoned with the
    // no-download error, as the pending state is gone with it.
    if (!alive)
        co_return unexpected(ToolStoreError(Case::noDownloadedUpdate));
    if (!checked)
        co_return checked;

    // The hand-over.
    const QFileInfo appInfo(app);
    const QString installer = bundledUpdateInstaller(app);
    const QFileInfo installerInfo(installer);
    // The bundle must end in ".app", its folder must be writable, and the bundled installer must
    // be an executable file.
    if (!app.endsWith(QLatin1String(".app")) || !QFileInfo(appInfo.path()).isWritable() || !installerInfo.isFile()
        || !installerInfo.isExecutable())
        co_return unexpected(ToolStoreError(Case::installLocationUnavailable));
    // The backup name strips ".app": "Foo.app" becomes "Foo" and then "Foo.previous-<UUID>.app" in
    // the same folder, so each install gets a fresh backup name.
    QString backupName = appInfo.fileName();
    backupName.chop(4);
    const QString backup = appInfo.path() + QLatin1Char('/') + backupName + QStringLiteral(".previous-")
                           + uuidText(QUuid::createUuid()) + QStringLiteral(".app");

    // The receipt records both the running and the target version and build, with the team.
    const HostUpdateReceipt receipt{*running.bundleIdentifier, runningVersion, runningBuild, release.version, release.build, *team};
    if (auto made = createPrivateFolder(environment_.storageFolder); !made)
        co_return unexpected(ToolStoreError::system(made.error().description()));
    if (auto written = writeFileAtomically(receiptPath(), receipt.encode()); !written)
        co_return unexpected(ToolStoreError::system(written.error().description()));

    // Flags and values alternate; the installer gets the parent process id and the same digest,
    // identity and signing data the preflight used.
    const QStringList arguments{
        QStringLiteral("--parent-pid"), QString::number(environment_.processId()),
        QStringLiteral("--archive"),    pending.archive,
        QStringLiteral("--app"),        app,
        QStringLiteral("--backup"),     backup,
        QStringLiteral("--bundle-id"),  *running.bundleIdentifier,
        QStringLiteral("--version"),    release.version,
        QStringLiteral("--build"),      release.build,
        QStringLiteral("--team-id"),    *team,
        QStringLiteral("--sha256"),     sha256,
    };
    const Expected<qint64, QString> started = environment_.startInstaller(installer, arguments);
    // Starting failed: the receipt is removed so the next start does not look for an install that
    // never began, and only the flow state and the returned error carry the reason.
    if (!started) {
        QFile::remove(receiptPath());
        const QString reason = englishMessage(KELMAR_MESSAGE("The update installer could not start: %@"), started.error());
        setHostUpdateState(HostUpdateFlowState::failed(reason));
        co_return unexpected(ToolStoreError::system(reason));
    }
    qCInfo(lcUpdates) << "Update installer started for version" << release.version << "build" << release.build;
    setHostUpdateState(HostUpdateFlowState::installing(release.version, release.build));
    setAppUpdateMessage(KELMAR_MESSAGE("The verified update installer is preparing. Kelmar will reopen when complete."));
    // The pending update is cleared without deleting its archive, which the installer still reads.
    setPendingAppUpdate(std::nullopt);
    if (environment_.requestTermination)
        environment_.requestTermination();
    co_return Expected<void, ToolStoreError>();
}

// Adds a history entry newest first and keeps at most historyLimit entries, dropping the oldest;
// with the limit reached, one insert pushes the last entry out. Times are stored as seconds since
// Timestamp's reference date, and missing identity fields become "unknown" or "0".
void ToolStore::recordAppUpdateCheck(const QString& result, const RunningApplication& running)
{
    AppReleaseRecord record{running.bundleIdentifier.value_or(QStringLiteral("unknown")),
                            running.version.value_or(QStringLiteral("0")), running.build.value_or(QStringLiteral("0")),
                            environment_.secondsSince1970() - Timestamp::referenceDateUnixSeconds, result};
    appReleaseHistory_.insert(appReleaseHistory_.begin(), std::move(record));
    if (appReleaseHistory_.size() > historyLimit)
        appReleaseHistory_.resize(historyLimit);
    Settings::writeData(*environment_.defaults, Settings::updateHistory, AppReleaseRecord::encodeList(appReleaseHistory_));
    Q_EMIT appReleaseHistoryChanged();
}

// Unlike the other setters, this one emits even when the message is unchanged.
void ToolStore::setAppUpdateMessage(std::optional<QString> message)
{
    appUpdateMessage_ = std::move(message);
    Q_EMIT appUpdateMessageChanged();
}

void ToolStore::setHostUpdateState(HostUpdateFlowState state)
{
    // The flow state setter and the ones below emit only on an actual change, so repeated
    // identical updates cause no signal.
    if (hostUpdateState_ == state)
        return;
    hostUpdateState_ = std::move(state);
    Q_EMIT hostUpdateStateChanged();
}

void ToolStore::setCheckingAppUpdate(bool checking)
{
    if (isCheckingAppUpdate_ == checking)
        return;
    isCheckingAppUpdate_ = checking;
    Q_EMIT isCheckingAppUpdateChanged();
}

void ToolStore::setAvailableAppUpdate(std::optional<AppReleaseDocument> release)
{
    if (availableAppUpdate_ == release)
        return;
    availableAppUpdate_ = std::move(release);
    Q_EMIT availableAppUpdateChanged();
}

void ToolStore::setDownloadingAppUpdate(bool downloading)
{
    if (isDownloadingAppUpdate_ == downloading)
        return;
    isDownloadingAppUpdate_ = downloading;
    Q_EMIT isDownloadingAppUpdateChanged();
}

void ToolStore::setAppUpdateProgress(double progress)
{
    // Progress is compared exactly, so any different fraction, however small the step, emits.
    if (appUpdateProgress_ == progress)
        return;
    appUpdateProgress_ = progress;
    Q_EMIT appUpdateProgressChanged();
}

void ToolStore::setPendingAppUpdate(std::optional<PendingAppUpdate> pending)
{
    // Comparing whole pending updates means a new archive path for the same release still counts
    // as a change.
    if (pendingAppUpdate_ == pending)
        return;
    pendingAppUpdate_ = std::move(pending);
    Q_EMIT pendingAppUpdateChanged();
}

} // namespace kelmar

#include "moc_tool_store.cpp"
