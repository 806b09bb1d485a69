/*
 * Drives the companion-tools side of updates on the GUI thread: recovering interrupted tool
 * package swaps at start-up, fetching and checking the tools catalog, installing standalone
 * applications, and recording module installs. Slow work such as folder recovery, bundle scans and
 * archive installs runs on pool threads through QtConcurrent. The coroutines await that work and
 * then change the published state on the GUI thread. Each coroutine checks a QPointer after every
 * co_await and stops if the object has been destroyed. The installed_ map is shared by start-up,
 * reconciliation and installArchive, and is written to installed-tools.json after each change.
 */
#include "updates/companion_tools.h"

#include "platform/device_identity.h"
#include "platform/durable_file.h"
#include "platform/main_bundle.h"
#include "platform/message_format.h"
#include "platform/paths.h"
#include "platform/timestamp.h"
#include "platform/user_defaults.h"
#include "platform/uuid_text.h"
#include "updates/code_signing_checks.h"
#include "updates/module_installer.h"
#include "updates/release_source.h"
#include "updates/standalone_app_installer.h"
#include "updates/tool_package_swap.h"
#include "updates/update_download.h"
#include "platform/log_categories.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSysInfo>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace kelmar {
namespace {

// Returns nothing when there is no current bundle, when its signing details cannot be read, or
// when they carry no team identifier.
std::optional<QString> runningTeamIdentifier()
{
    const auto bundle = MainBundle::current();
    if (!bundle)
        return std::nullopt;
    const auto details = CodeSigningChecks::signingDetails(bundle->path());
    return details ? details->teamIdentifier() : std::nullopt;
}

} // namespace

// Most values are lambdas, so each read asks the platform again. systemApplicationsFolder keeps
// its default of /Applications.
CompanionTools::Environment CompanionTools::systemEnvironment(const QString& storageFolder)
{
    Environment environment;
    environment.defaults = &UserDefaults::standard();
    environment.storageFolder = storageFolder;
    environment.applicationsFolder = homeDirectory() + QStringLiteral("/Applications");
    environment.temporaryFolder = privateTemporaryDirectory();
    // Falls back to "0.0" both when there is no bundle and when the bundle has no short version.
    environment.appVersion = [] {
        const auto bundle = MainBundle::current();
        return bundle ? bundle->shortVersion().value_or(QStringLiteral("0.0")) : QStringLiteral("0.0");
    };
    environment.systemVersion = [] { return DeviceIdentity::systemVersion(); };
    environment.architecture = [] { return QSysInfo::currentCpuArchitecture(); };
    environment.hostDeveloperTeamID = [] {
        // Worked out once: the running bundle does not change while the process runs.
        static const std::optional<QString> team = runningTeamIdentifier();
        return team;
    };
    // Whole milliseconds become fractional seconds; for example, 1500 ms reads as 1.5.
    environment.secondsSince1970 = [] { return QDateTime::currentMSecsSinceEpoch() / 1000.0; };
    return environment;
}

// The network manager is a child of this object, so it is destroyed with it.
CompanionTools::CompanionTools(Environment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)), network_(new QNetworkAccessManager(this))
{
    network_->setCookieJar(nullptr);
}

CompanionTools::~CompanionTools() = default;

// Every tool bundle path, swap recovery and disk scan is derived from storageFolder plus "/Tools".
QString CompanionTools::toolsFolder() const
{
    return environment_.storageFolder + u'/' + QLatin1String(toolsFolderName);
}

QCoro::Task<void> CompanionTools::startUp()
{
    // The folder work (renames, fsyncs, signature checks) runs on pool threads; the
    // published state changes here, on the GUI thread, in order.
    const QString folder = toolsFolder();
    // The coroutine can resume after its owner has been deleted; alive turns null then, and each
    // check after an await returns before touching members.
    QPointer<CompanionTools> alive(this);
    // Only the folder string is captured, so the pool thread never touches this object.
    QFuture<QStringList> recovering = QtConcurrent::run([folder] { return ToolPackageSwap::recoverAll(folder); });
    const QStringList issues = co_await recovering;
    if (!alive)
        co_return;
    // Every issue is logged, but the message carries only the first two, joined by a space; with
    // five issues, issues 0 and 1 are shown.
    if (!issues.isEmpty()) {
        for (const QString& issue : issues)
            qCWarning(lcUpdates) << "Tool package recovery:" << issue;
        setStandaloneInstallMessage(englishMessage(
            KELMAR_MESSAGE("Some interrupted tool installations need attention. Existing packages and recovery copies were "
                           "preserved in %@. Recovery details: %@"),
            folder, issues.mid(0, 2).join(u' ')));
    }
    // The records must be loaded before the reconciliation, which keeps installedAt from any
    // matching record; otherwise every bundle on disk would look new and get a fresh timestamp.
    installed_ = loadInstalledRecords();
    Q_EMIT installedChanged();
    co_await reconcileInstalledRecordsFromDisk();
}

// ---- Tools catalog -------------------------------------------------------------------

QCoro::Task<void> CompanionTools::refreshCatalog()
{
    // isLoading_ is set before the first await, so a second call made during the fetch returns
    // here.
    if (isLoading_)
        co_return;
    setLoading(true);
    // Clears any earlier error, so a refresh that succeeds ends with none.
    setCatalogError(std::nullopt);

    const std::optional<ReleaseSource> source = ReleaseSource::fromDefaults(*environment_.defaults);
    // Without a release source, the cached copy is not tried either.
    if (!source) {
        setCatalogError(KELMAR_MESSAGE("Updates are not configured: no release host is set."));
        setLoading(false);
        co_return;
    }
    QUrl address = source->feedURL;
    // Only the path is replaced; scheme, host and port of the feed URL stay as they are.
    address.setPath(QStringLiteral("/tools.json"));
    QPointer<CompanionTools> alive(this);
    const auto body = co_await fetchReleaseDocument(network_, address, source->releaseHost, ToolCatalogDocument::maximumBytes);
    if (!alive)
        co_return;

    // A fetch failure, an unreadable document and a refused document are all logged at info level,
    // and all three lead to the cache fallback below.
    bool accepted = false;
    if (!body) {
        qCInfo(lcUpdates) << "Tools catalog refresh failed:" << body.error();
    } else if (auto document = ToolCatalogDocument::decode(*body); !document) {
        qCInfo(lcUpdates) << "Tools catalog refresh failed:" << document.error();
    } else if (auto valid = document->validate(environment_.appVersion(), source->releaseHost); !valid) {
        qCInfo(lcUpdates) << "Tools catalog refused:" << valid.error().description();
    } else {
        accepted = true;
        setTools(std::move(document->tools));
        // The list just checked stays published even if it cannot be kept: a failed cache
        // write neither turns this refresh into an error nor brings back an older list.
        const QString cache = environment_.storageFolder + u'/' + QLatin1String(catalogFileName);
        // If creating the folder fails, the write is skipped, and the error of whichever step
        // failed is logged.
        auto written = createPrivateFolder(environment_.storageFolder);
        if (written)
            written = writeFileAtomically(cache, *body);
        if (!written)
            qCWarning(lcUpdates) << "The tools catalog cache could not be written:" << written.error().description();
    }
    // When the cache cannot be published either, tools_ keeps whatever list was already published;
    // only the error text differs between the two cases.
    if (!accepted) {
        if (publishCachedCatalog())
            setCatalogError(KELMAR_MESSAGE("Could not refresh the catalog. Showing the last verified copy."));
        else
            setCatalogError(KELMAR_MESSAGE("The Kelmar Tools catalog could not be loaded. Check your connection and try again."));
    }
    // Reached on every path except the early return for a destroyed object.
    setLoading(false);
}

// The cached bytes are decoded and validated again against the current release host and
// application version, so a cache written under other settings is refused. tools_ changes only
// when this returns true.
bool CompanionTools::publishCachedCatalog()
{
    const auto bytes = readWholeFile(environment_.storageFolder + u'/' + QLatin1String(catalogFileName));
    if (!bytes)
        return false;
    auto document = ToolCatalogDocument::decode(*bytes);
    const std::optional<ReleaseSource> source = ReleaseSource::fromDefaults(*environment_.defaults);
    if (!document || !source || !document->validate(environment_.appVersion(), source->releaseHost))
        return false;
    setTools(std::move(document->tools));
    return true;
}

// ---- Standalone applications ---------------------------------------------------------

QCoro::Task<void> CompanionTools::installStandaloneApplication(QString applicationID)
{
    // The unsupported-application check below runs before the flag is set, so that refusal never
    // toggles isInstallingStandalone.
    if (isInstallingStandalone_)
        co_return;
    const std::optional<StandaloneApplication> application = StandaloneApplication::find(applicationID);
    if (!application) {
        setStandaloneInstallMessage(KELMAR_MESSAGE("This Kelmar standalone application is not supported by the installer yet."));
        co_return;
    }
    const QString installName = QString::fromUtf8(application->installName);
    setInstallingStandalone(true);
    QPointer<CompanionTools> alive(this);
    // Reports failures and an existing copy through the message, and clears the busy flag in every
    // case. A successful install sets its own message before calling this.
    const auto finish = [this, &installName](const Expected<StandaloneInstallOutcome, StandaloneInstallError>& result) {
        if (!result)
            setStandaloneInstallMessage(
                englishMessage(KELMAR_MESSAGE("Could not install %@: %@"), installName, result.error().description()));
        else if (result->kind == StandaloneInstallOutcome::Kind::alreadyInstalled)
            setStandaloneInstallMessage(englishMessage(KELMAR_MESSAGE("%@ is already installed in %@. Use Updates to manage its version."),
                                                       installName,
                                                       result->userCopy ? QStringLiteral("~/Applications") : QStringLiteral("/Applications")));
        setInstallingStandalone(false);
    };
    // Wraps a ToolStoreError case as a failure whose second field is empty.
    const auto refuse = [](ToolStoreError::Case kind) -> Expected<StandaloneInstallOutcome, StandaloneInstallError> {
        return unexpected(StandaloneInstallError{ToolStoreError(kind), {}});
    };

    // Without a release host there is no catalog to ask: say so, rather than blaming a package.
    const std::optional<ReleaseSource> source = ReleaseSource::fromDefaults(*environment_.defaults);
    if (!source) {
        qCWarning(lcUpdates) << "Standalone install: no usable release host is set";
        finish(unexpected(StandaloneInstallError{
            ToolStoreError::system(KELMAR_MESSAGE("Updates are not configured: no release host is set.")), {}}));
        co_return;
    }
    // The release catalog: any failure to get or read it means no acceptable package.
    const auto body = co_await fetchReleaseCatalog(network_, *source);
    if (!alive)
        co_return;
    std::optional<AppReleaseDocument> release;
    if (body) {
        // Only schema version 1 is read, and the first entry with a matching ID is used. A failed
        // fetch, another schema or no matching entry leaves release empty.
        if (const auto catalog = AppReleaseCatalog::decode(*body); catalog && catalog->schemaVersion == 1) {
            for (const AppReleaseDocument& entry : catalog->applications)
                if (entry.applicationID == applicationID) {
                    release = entry;
                    break;
                }
        }
    } else {
        qCInfo(lcUpdates) << "Standalone install: release catalog failed:" << body.error();
    }
    // Only a release that passes is used below, where its download URL, size and digest are
    // dereferenced; every refusal is reported as an invalid package.
    if (!checkStandaloneRelease(release, source->releaseHost, environment_.systemVersion(), environment_.architecture())) {
        finish(refuse(ToolStoreError::Case::invalidPackage));
        co_return;
    }

    // Binds the download to the release's expected size, its SHA-256 and the release host.
    const UpdateDownloadRequest download{*release->downloadURL, *release->fileSize, *release->sha256, source->releaseHost};
    // WORKAROUND(g++ 12): temporaries inside a co_await expression are miscompiled, so
    // the progress callback and the background job are named first.
    std::function<void(double)> ignoreProgress = [](double) {};
    // The standalone flow shows no percentage, so progress is discarded.
    const auto archive = co_await downloadVerifiedUpdate(network_, download, ignoreProgress);
    // When the owner is gone, nobody will install the archive, so a downloaded file is deleted at
    // once.
    if (!alive) {
        if (archive)
            QFile::remove(*archive);
        co_return;
    }
    if (!archive) {
        // Only a checksum mismatch maps to a ToolStoreError case. Other download errors keep just
        // their description and carry no store error.
        if (archive.error().kind == UpdateDownloadError::Kind::checksumMismatch)
            finish(refuse(ToolStoreError::Case::checksumMismatch));
        else
            finish(unexpected(StandaloneInstallError{std::nullopt, archive.error().description()}));
        co_return;
    }

    // A fresh UUID gives each run its own staging folder under the private temporary folder. The
    // system folder is passed as well, and an alreadyInstalled outcome reports through userCopy
    // which of the two folders it means.
    StandaloneInstallRequest request{*release,
                                     installName,
                                     *archive,
                                     environment_.temporaryFolder + QStringLiteral("/Kelmar-Standalone-Install-")
                                         + uuidText(QUuid::createUuid()),
                                     environment_.applicationsFolder,
                                     environment_.systemApplicationsFolder};
    // Unpacking, the signature check and the copy run off the GUI thread.
    QFuture<Expected<StandaloneInstallOutcome, StandaloneInstallError>> job =
        QtConcurrent::run([request] { return installStandaloneArchive(request); });
    const auto result = co_await job;
    // Placed before the alive check, so the archive is deleted whether or not the object survived.
    QFile::remove(*archive); // the archive never outlives its request
    if (!alive)
        co_return;
    // finish does not handle the installed outcome, so its message is set here; finish still runs
    // so that the flag is cleared.
    if (result && result->kind == StandaloneInstallOutcome::Kind::installed)
        setStandaloneInstallMessage(
            englishMessage(KELMAR_MESSAGE("Installed %@ %@ in ~/Applications."), installName, release->version));
    finish(result);
}

// ---- Installed records ---------------------------------------------------------------

QMap<QString, InstalledToolRecord> CompanionTools::loadInstalledRecords() const
{
    // A missing or unreadable file gives an empty map. Whatever the bytes contain is left to
    // decodeMap.
    const auto bytes = readWholeFile(environment_.storageFolder + u'/' + QLatin1String(recordsFileName));
    return bytes ? InstalledToolRecord::decodeMap(*bytes) : QMap<QString, InstalledToolRecord>();
}

// The folder is created first, and the write is skipped if that fails; either step's error comes
// back as its description text.
Expected<void, QString> CompanionTools::saveInstalledRecords() const
{
    auto written = createPrivateFolder(environment_.storageFolder);
    if (written)
        written = writeFileAtomically(environment_.storageFolder + u'/' + QLatin1String(recordsFileName),
                                      InstalledToolRecord::encodeList(installed_));
    if (!written)
        return unexpected(written.error().description());
    return {};
}

QCoro::Task<void> CompanionTools::reconcileInstalledRecordsFromDisk()
{
    const QString folder = toolsFolder();
    // With no tool on disk (the usual case) there is nothing to find, and the
    // application's own signature, which takes a while to read, is not needed.
    if (QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        co_return;
    const std::optional<QString> team = environment_.hostDeveloperTeamID();
    if (!team)
        co_return; // without a team of its own the application trusts no tool bundle
    // Copied out of the optional so that the pool lambda captures a plain value.
    const QString expectedTeam = *team;
    QPointer<CompanionTools> alive(this);
    QFuture<std::vector<InstalledToolRecord>> scanning =
        QtConcurrent::run([folder, expectedTeam] { return trustedToolBundles(folder, expectedTeam); });
    std::vector<InstalledToolRecord> found = co_await scanning;
    if (!alive)
        co_return;
    bool changed = false;
    for (InstalledToolRecord& record : found) {
        const auto existing = installed_.constFind(record.id);
        // A record counts as unchanged when version, file size and bundle-relative path all match.
        // For example, the same ID with version 2 on disk against 1 in the map is replaced.
        if (existing != installed_.constEnd() && existing->version == record.version && existing->fileSize == record.fileSize
            && existing->bundleRelativePath == record.bundleRelativePath)
            continue; // a changed name alone changes nothing
        // A replaced record keeps its original install time. A new one gets the current seconds,
        // shifted by Timestamp's reference date.
        record.installedAt = existing != installed_.constEnd()
                                 ? existing->installedAt
                                 : environment_.secondsSince1970() - Timestamp::referenceDateUnixSeconds;
        installed_.insert(record.id, std::move(record));
        changed = true;
    }
    // With no changed record there is no signal and no file write.
    if (!changed)
        co_return;
    Q_EMIT installedChanged();
    // A failed save is only logged; the new records stay in memory.
    if (auto saved = saveInstalledRecords(); !saved)
        qCWarning(lcUpdates) << "The installed tool records could not be saved:" << saved.error();
}

// ---- Module installer ----------------------------------------------------------------

Expected<QString, ToolStoreError> CompanionTools::installArchive(const QString& archivePath, const CatalogTool& tool)
{
    // Snapshot of the record before the install, used to restore it on failure.
    std::optional<InstalledToolRecord> previous;
    if (const auto found = installed_.constFind(tool.id); found != installed_.constEnd())
        previous = *found;
    // The callback handed to the installer puts the new record in memory, signals, and saves the
    // file. Its save result goes back to the installer.
    ModuleInstallRequest request{archivePath, tool, toolsFolder(), previous, environment_.secondsSince1970() - Timestamp::referenceDateUnixSeconds,
                                 [this](const InstalledToolRecord& record) -> Expected<void, QString> {
                                     installed_.insert(record.id, record);
                                     Q_EMIT installedChanged();
                                     return saveInstalledRecords();
                                 }};
    auto installed = installModuleArchive(request);
    // Rolls back only when the install failed after the callback had changed the record. A failure
    // before that leaves the map equal to the snapshot; for example, with no previous record the
    // default value matches the default snapshot, so nothing is written.
    if (!installed && installed_.value(tool.id) != previous.value_or(InstalledToolRecord())) {
        // The swap was rolled back: so is the record, in memory and on disk.
        if (previous)
            installed_.insert(tool.id, *previous);
        else
            installed_.remove(tool.id);
        Q_EMIT installedChanged();
        (void)saveInstalledRecords();
    }
    return installed;
}

// ---- Published state -----------------------------------------------------------------

void CompanionTools::setTools(std::vector<CatalogTool> tools)
{
    // Emits even when the new list equals the old one.
    tools_ = std::move(tools);
    Q_EMIT toolsChanged();
}

void CompanionTools::setLoading(bool loading)
{
    // The setters for the flags and the error signal only on a real change.
    if (isLoading_ == loading)
        return;
    isLoading_ = loading;
    Q_EMIT isLoadingChanged();
}

void CompanionTools::setCatalogError(std::optional<QString> error)
{
    if (catalogError_ == error)
        return;
    catalogError_ = std::move(error);
    Q_EMIT catalogErrorChanged();
}

void CompanionTools::setInstallingStandalone(bool installing)
{
    if (isInstallingStandalone_ == installing)
        return;
    isInstallingStandalone_ = installing;
    Q_EMIT isInstallingStandaloneChanged();
}

void CompanionTools::setStandaloneInstallMessage(std::optional<QString> message)
{
    // Emits on every call, so setting the same message again still notifies.
    standaloneInstallMessage_ = std::move(message);
    Q_EMIT standaloneInstallMessageChanged();
}

} // namespace kelmar

#include "moc_companion_tools.cpp"
