// Runs one randomized schedule of several computers against one fake Drive account, and
// checks what the backup promises: each round's claim when it is made, every claim again
// at fresh restores drawn at any step (its computer may have left for good, and other
// computers' slow uploads may still land), and everything once every fault has stopped
// and the rounds settle.
//
// The fake answers requests one at a time as the schedule says, and between two steps
// every computer comes to rest (each of its requests answered or held, no work left on a
// worker thread), so a seed replays the same interleaving.
#include "drive_simulation.h"

#include "drive/clipboard_drive_upload_policy.h"
#include "drive/clipboard_google_drive_sync.h"
#include "drive_test_names.h"
#include "history/clipboard_model.h"
#include "history/clipboard_sync_scheduler.h"
#include "history/cloud_clipboard_archive.h"
#include "history/cloud_clipboard_archive_files.h"
#include "platform/durable_file.h"
#include "platform/uuid_text.h"
#include "simulated_machine.h"
#include "support/fake_google_server.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QBuffer>
#include <QFutureWatcher>
#include <QImage>
#include <QTemporaryDir>
#include <QHashSeed>
#include <QNetworkReply>
#include <QThreadPool>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>

namespace kelmar::testing {
namespace drive_simulation {

using Kind = SimulationStep::Kind;
using Draw = SimulationSchedule::Draw;
using Interception = FakeGoogleServer::Interception;

namespace {

// The backup a step works on, of those listed: the first main backup, or the dated one
// the step's choice falls on; none when there is none.
std::optional<ClipboardDriveBackup> chosenBackup(const QList<ClipboardDriveBackup>& backups, bool main, int choice)
{
    QList<ClipboardDriveBackup> dated;
    for (const ClipboardDriveBackup& backup : backups) {
        if (backup.name != mainName)
            dated.append(backup);
        else if (main)
            return backup;
    }
    if (main || dated.isEmpty())
        return std::nullopt;
    return dated.at(choice % dated.size());
}

// Notes an item's text with the newest time any item holding that text was made.
void keepNewest(QHash<QString, Timestamp>& newest, const QString& text, const Timestamp& createdAt)
{
    const auto found = newest.find(text);
    if (found == newest.end())
        newest.insert(text, createdAt);
    else if (*found < createdAt)
        *found = createdAt;
}

} // namespace

// The longest a step may take to come to rest (a hang is a failure, not a wait).
constexpr int restMilliseconds = 30'000;
// Passes of one round per computer, after the faults stop, before the backup must be at rest.
constexpr int mostSettlingPasses = 8;
const QString simulationItemPrefix = QStringLiteral("Kelmar Clipboard Item ");
const QString syncingStatus = QStringLiteral("Syncing clipboard history…");

bool isAboutRequest(const FakeGoogleServer::Request& request)
{
    return request.path == QLatin1String("/drive/v3/about");
}

// A look-up of one file's state by id: a round that cannot make one takes the file as
// gone (or its items as not loaded), which the judging of its claim then covers.
bool isFileLookUp(const FakeGoogleServer::Request& request)
{
    return request.method == "GET" && request.path.startsWith(QLatin1String("/drive/v3/files/"))
        && request.query.startsWith(QLatin1String("fields="));
}

// A status that says a round did all its work.
bool claimsSuccess(const QString& status)
{
    return (status.startsWith(QStringLiteral("Synced ")) || status == QStringLiteral("Google Drive backup is up to date")
            || status.startsWith(QStringLiteral("Restored ")))
        && !status.contains(QStringLiteral("could not be loaded"));
}

// A round that failed because of what a file on Drive holds.
bool failedOnAFile(const QString& status)
{
    return status.startsWith(QStringLiteral("Sync failed: "))
        && (status.contains(QStringLiteral("malformed"))
            || status.contains(SyncError(SyncError::Kind::invalidBackup).description()));
}

// What happened to one item, as the schedule did it.
struct ItemFate final {
    QString text;
    int madeBy = 0;
    bool alive = true;
    // Restored while another computer's deletion of it was not on Drive yet: either may
    // win, but every computer must agree.
    bool ambiguous = false;
    QSet<int> deletedBy;
    int lastBy = 0; // the computer that made, deleted or restored it last
    // A round that said it synced sent this deletion to Drive: no restore may bring it.
    bool deletionConfirmed = false;
    Timestamp createdAt;    // by the clock of the computer that made it
    int changedAtStep = 0; // when its user made, deleted or restored it last
    // Whether it was undecided before its user deleted it here: a death before that
    // deletion reached the disk leaves it as undecided as it was.
    bool ambiguousBeforeDeletion = false;
};

// What a history keeps of the items nobody deleted: those its expiry leaves (by its own
// clock) and, of those, as many as its item limit (pinned ones beyond it).
struct Retention final {
    bool expires = false;
    Timestamp now;
    int itemLimit = 5000;
};

struct Computer final {
    std::unique_ptr<SimulatedMachine> machine;
    ClipboardModel* model = nullptr;
    int holds = 0;
    std::optional<Interception> nextFault;
    int composites = 0;   // restores of the simulation under way
    bool restoring = false;
    bool inRound = false;
    bool roundHitFault = false;
    // A confirmed account is being connected (the keyring keeps its token on a thread of
    // its own): the computer is not at rest until signInFinished.
    bool signingIn = false;
    std::optional<Interception> nextUploadFault;
    int slowUploads = 0;
    bool retiresAfterNextSuccess = false;
    // Never used again (after a round that said it synced), or being killed.
    bool retired = false;
    bool dying = false;
    bool lastRoundSucceeded = false;
    // What the round under way started with: its backup selection and local deletions.
    QSet<QUuid> selectionAtStart;
    QSet<QUuid> deletedAtStart;
    // The items the last round that said it synced reported as backed up.
    QSet<QUuid> lastClaim;
    // Its last round's claim was judged, and still stands: while its status says synced or
    // up to date, everything it holds must be on Drive.
    bool statusJudged = false;

    // Its own settings, clock and view.
    SimulatedComputerTraits traits;
    bool expires = false; // as its settings say now
    bool fireAutomaticRoundAfterNextAction = false;
    bool damageNextDeletionsRead = false;
    // The items its history held after the last step, and whether each was pinned.
    QHash<QUuid, bool> heldAfterLastStep;
    // Items its own retention removed (its item limit or expiry), which only Drive may
    // bring back once it keeps them again.
    QSet<QUuid> leftByRetention;
    // Dying between two writes: its program dies just before its next so many writes (to
    // its disk or to Drive) land; then what was on its disk at that moment is kept and
    // its program is started again from it. Read and written under the trap's lock.
    QString home;
    int writesBeforeKill = -1; // not armed
    bool driveWriteLandsFirst = false;
    std::atomic<bool> dead{false};
    std::unique_ptr<QTemporaryDir> diskAtDeath;
};

const QString expiryTimerName = QStringLiteral("clipboard-expiry-timer");

// Counts the events the GUI thread hands to its objects (but the simulation's own tick
// and the held expiry sweeps): a pass of the event loop that handled none changed nothing.
class EventCounter final : public QObject {
public:
    explicit EventCounter(const QObject* ignored) : ignored_(ignored) { QCoreApplication::instance()->installEventFilter(this); }
    ~EventCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    quint64 count() const { return count_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != ignored_ && !(event->type() == QEvent::Timer && watched->objectName() == expiryTimerName))
            ++count_;
        return false;
    }

private:
    const QObject* ignored_;
    quint64 count_ = 0;
};

// Holds the histories' expiry sweeps until the computers are at rest: a sweep runs
// between steps, never at a moment the event loop's timing picks, so a seed replays the
// same interleaving. (A held sweep is due: its timer goes on asking until released.)
class SweepHold final : public QObject {
public:
    SweepHold() { QCoreApplication::instance()->installEventFilter(this); }
    ~SweepHold() override { QCoreApplication::instance()->removeEventFilter(this); }
    // Lets the timer's next event through.
    void release(const QObject* timer) { released_ = timer; }
    bool releasing() const { return released_ != nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Timer || watched->objectName() != expiryTimerName)
            return false;
        if (watched != released_)
            return true;
        released_ = nullptr;
        return false;
    }

private:
    const QObject* released_ = nullptr;
};

// Each history's saves ask its own computer's engine for a round, as the one engine of
// each computer's program does.
class EachComputersScheduler final : public ClipboardSyncScheduler {
public:
    explicit EachComputersScheduler(std::function<ClipboardSyncScheduler*(const ClipboardModel&)> engineOf)
        : engineOf_(std::move(engineOf))
    {
        registerScheduler(this);
    }
    ~EachComputersScheduler() override { registerScheduler(nullptr); }
    void scheduleSync(ClipboardModel& model) override
    {
        if (ClipboardSyncScheduler* engine = engineOf_(model))
            engine->scheduleSync(model);
    }

private:
    std::function<ClipboardSyncScheduler*(const ClipboardModel&)> engineOf_;
};

class Simulation final {
public:
    explicit Simulation(const SimulationSchedule& schedule) : schedule_(schedule), lagRandom_(schedule.seed) {}
    ~Simulation();

    SimulationOutcome run();

private:
    void start();
    void perform(const SimulationStep& step);
    void performStep(const SimulationStep& step);
    QCoro::Task<void> restoreFrom(int index, SimulationStep step);
    bool rest();
    bool quiet();
    void confirmSignIns();
    Interception intercept(const FakeGoogleServer::Request& request);
    int computerOf(const FakeGoogleServer::Request& request) const;
    // An upload of a main archive (a new one, or a rewrite): the large, slow ones.
    bool writesMainArchive(const FakeGoogleServer::Request& request) const;
    void watch(int index);
    void roundEnded(int index);
    QSet<QUuid> driveTombstones() const;
    QSet<QUuid> idsOf(const ClipboardModel& model) const;
    bool stopFaultsAndSettle();
    bool settledStatus(const QString& status) const;
    void checkPromises();
    // What is on Drive now, all of it (not as listings show it).
    struct DriveContent final {
        QSet<QUuid> ids;
        QHash<QString, Timestamp> newestLiveTexts; // the newest such record of each text
        QSet<QUuid> tombstones;
    };
    DriveContent driveContent() const;
    // Judges a round's claim as it is made; whether it stands.
    bool judgeClaim(int index);
    // Every status that says synced or up to date, after every step: what its computer
    // holds is on Drive, whether automatic sync is on or off.
    void judgeStatuses();
    // A new computer restores the backup; its history is judged against every claim.
    // Whether there was a backup to restore.
    bool freshRestore(const QString& when);
    void judgeRestored(const QString& holder, const QSet<QString>& texts, const QSet<QUuid>& ids);
    // A live deletions file that this version cannot read stands on Drive: while it does,
    // no backed-up record comes into a history (any may be one it deletes), so a history
    // may lack what only Drive brings it.
    bool unreadableDeletionsFileStands() const;
    void addComputer();
    void killAndRestart(int index);
    // Ends what the computer's program still does (aborting its requests); false when
    // it could not be brought to an end.
    bool bringToAnEnd(int index);
    // Starts the computer's program again from its disk (what was on it when it died).
    void restartFromDisk(int index);
    void retire(int index);
    // The computer whose program runs now: its settings store, folders and keyring are
    // the process's (only one computer's program works at a time).
    void wake(int index) { computer(index).machine->makeCurrent(); }
    // Every clock: the true time plus each computer's own skew.
    void setClocks();
    Timestamp clockOf(int index) const;
    // Kills between two writes: whether a write of a file at `destination` lands (the gate
    // of every atomic write), and counting a Drive write of the computer; either may be
    // the one its program dies just before.
    bool letWriteLand(const QString& destination);
    bool countDriveWrite(int index);
    void dieNow(Computer& each);
    void completeKills();
    // After a kill, what its user did in the step it died in is what its disk says.
    void reconcileAfterDeath(int index, int deathStep);
    // Runs the histories' sweeps that came due; false when they did not come to rest.
    bool runDueSweeps();
    // What a computer's history keeps, and whether that keeps an item nobody deleted.
    Retention retentionOf(int index) const;
    bool keeps(const Retention& retention, const std::vector<ClipboardRecord>& held, const QUuid& id, const ItemFate& fate) const;
    // Items that left a history since the last step though nobody deleted them and its
    // retention keeps them.
    void judgeVanished();
    // Drive holds no deletion of an item nobody deleted (a computer's own retention, say).
    void judgeDeletionsOnDrive();
    // An item no round claimed (or whose backup the user deleted), that its own computer's
    // retention dropped (its item limit, with clocks ahead elsewhere, or its expiry), or
    // the retention of the last computer in use that held it, while Drive held it
    // nowhere, is gone for good: nobody may be asked to keep it. Another item with its
    // text stands for it only when that one is as new: an older one is left out by a
    // retention that would keep this one.
    void forgetWhatOnlyRetentionKept();
    // With KELMAR_SIMULATION_TRACE set, the statuses of a failure also show every Drive
    // request and, after each step, what each file on Drive and each history holds.
    void traceState();
    // Each computer's identifier lists on its own disk are its history's (the simulation
    // keeps each program's settings apart).
    void checkIdentifierListsOnDisk();
    // A new computer whose listings lag restores the backup: it may lack what its listings
    // do not show yet, but brings back no deletion it could have read.
    void laggingFreshRestore(const SimulationStep& step);
    // Every item a user deleted from a dated backup, and was told so, stays out of it, as
    // the computer `viewer` shows that backup.
    void judgeDatedDeletions(SimulatedMachine& viewer, const QString& when);
    void fireAutomaticRound(int index);
    QCoro::Task<void> deleteFromBackup(int index, SimulationStep step);
    void forgetClaimsOfTheDeletedBackup();
    bool inUse(int index) { return !computer(index).retired; }
    void violation(const QString& text) { outcome_.violations.append(text); }
    Computer& computer(int index) { return *computers_[static_cast<std::size_t>(index)]; }
    QString name(int index) const { return SimulationSchedule::machineName(index); }

    const SimulationSchedule& schedule_;
    FakeGoogleServer server_;
    std::optional<EachComputersScheduler> scheduler_;
    std::shared_ptr<InMemoryKeychain> historyKeys_ = std::make_shared<InMemoryKeychain>();
    std::vector<std::unique_ptr<Computer>> computers_;
    std::unique_ptr<SimulatedMachine> fresh_;
    bool faultsOn_ = true;
    int stepNumber_ = 0;
    int copies_ = 0;
    // The true time; each computer's clock is this plus its own skew.
    Timestamp clock_ = Timestamp::fromUnixSeconds(1767225600.0 + 40 * 86400.0);
    std::optional<SweepHold> sweepHold_;
    std::mutex trapMutex_;
    QSet<int> killedThisStep_;
    // A fresh computer's first read of the deletions file arrives damaged (its token).
    QString damageDeletionsReadOf_;
    // The records users deleted from each dated backup (by name), told it was done.
    QHash<QString, QSet<QUuid>> datedDeletions_;
    QSet<QUuid> deletionsNobodyMade_; // told once each
    const bool tracing_ = qEnvironmentVariableIsSet("KELMAR_SIMULATION_TRACE");
    std::map<QUuid, ItemFate> fates_;
    QStringList unreadableFiles_;
    QSet<QUuid> everClaimed_;
    std::mt19937_64 lagRandom_;
    // Until this many Drive requests were served, listings may still show files of a main
    // backup the user deleted; while one is deleted, deletingMainBackup_ is above 0.
    qint64 backupDeletedUntil_ = -1;
    int deletingMainBackup_ = 0;
    int mainBackupDeletionsStarted_ = 0;
    int freshRestores_ = 0;
    // What is on Drive, for the state of its files it was read from.
    mutable QString driveContentState_;
    mutable std::optional<DriveContent> driveContent_;
    SimulationOutcome outcome_;
};

Simulation::~Simulation()
{
    // Whatever still runs ends with its connection.
    for (auto& each : computers_)
        if (each->machine && each->machine->engine().connection().isConnected())
            each->machine->engine().connection().disconnect();
    server_.interceptDriveRequests({});
    while (!server_.heldRequests().isEmpty())
        server_.releaseHeldAnswer(0);
    (void)rest();
    setAtomicWriteGate({});
    scheduler_.reset();
    fresh_.reset();
    computers_.clear();
}

bool Simulation::writesMainArchive(const FakeGoogleServer::Request& request) const
{
    // Since each computer has its own view, any upload may be slow: an item file, the
    // deletions file or a dated backup's rewrite too.
    if (schedule_.draws(Draw::ownViews))
        return request.path.startsWith(QStringLiteral("/upload/"));
    if (request.method == "POST" && request.path == QStringLiteral("/upload/drive/v3/files"))
        return request.body.contains("\"name\":\"" + mainName.toUtf8() + "\"");
    const QString prefix = QStringLiteral("/upload/drive/v3/files/");
    if (request.method != "PATCH" || !request.path.startsWith(prefix))
        return false;
    for (const auto& file : server_.files())
        if (file.id == request.path.mid(prefix.size()))
            return file.name == mainName;
    return false;
}

int Simulation::computerOf(const FakeGoogleServer::Request& request) const
{
    const QByteArray bearer = request.header("Authorization");
    if (!bearer.startsWith("Bearer access-") || bearer.size() != 15)
        return -1;
    const int index = bearer.at(14) - 'A';
    return index >= 0 && index < static_cast<int>(computers_.size()) ? index : -1;
}

// A request that changes a file on Drive.
bool changesDrive(const FakeGoogleServer::Request& request)
{
    return request.method == "POST" || request.method == "PATCH";
}

// The answer to a download that arrives damaged: cut off in the middle of its JSON.
Interception damagedContent()
{
    Interception damaged;
    damaged.kind = Interception::Kind::fail;
    damaged.status = 200;
    damaged.body = QByteArrayLiteral("{\"version\":1,\"records\":[{\"id\":");
    return damaged;
}

Interception Simulation::intercept(const FakeGoogleServer::Request& request)
{
    if (tracing_)
        outcome_.statusLog.append(QStringLiteral("trace: %1 asks %2 %3 %4")
                                      .arg(QString::fromLatin1(request.header("Authorization").mid(14)),
                                           QString::fromLatin1(request.method), request.path, request.query.left(40)));
    if (!faultsOn_)
        return {};
    const auto downloadsDeletionsFile = [this, &request] {
        const QString prefix = QStringLiteral("/drive/v3/files/");
        if (request.method != "GET" || !request.path.startsWith(prefix) || request.query != QLatin1String("alt=media"))
            return false;
        const QString id = request.path.mid(prefix.size());
        for (const auto& file : server_.files())
            if (file.id == id)
                return file.name == deletionsName;
        return false;
    };
    if (!damageDeletionsReadOf_.isEmpty() && request.header("Authorization") == "Bearer " + damageDeletionsReadOf_.toUtf8()
        && downloadsDeletionsFile()) {
        damageDeletionsReadOf_.clear();
        return damagedContent();
    }
    const int index = computerOf(request);
    if (index < 0)
        return {};
    Computer& each = computer(index);
    Interception cut;
    cut.kind = Interception::Kind::cutBeforeWork;
    if (each.dying || each.dead)
        return cut;
    if (changesDrive(request) && each.writesBeforeKill >= 0 && countDriveWrite(index)) {
        // It dies as it sends this write: Drive gets it or not.
        if (each.driveWriteLandsFirst)
            cut.kind = Interception::Kind::cutAfterWork;
        return cut;
    }
    if (each.damageNextDeletionsRead && downloadsDeletionsFile()) {
        each.damageNextDeletionsRead = false;
        return damagedContent();
    }
    if (each.nextUploadFault && request.path.startsWith(QStringLiteral("/upload/"))) {
        const Interception fault = *std::exchange(each.nextUploadFault, std::nullopt);
        if (each.inRound && !each.restoring)
            each.roundHitFault = true;
        return fault;
    }
    if (each.slowUploads > 0 && writesMainArchive(request)) {
        --each.slowUploads;
        Interception slow;
        slow.kind = Interception::Kind::hold;
        return slow;
    }
    if (each.nextFault) {
        const Interception fault = *std::exchange(each.nextFault, std::nullopt);
        // A failure counts against the round only when no other operation of the
        // computer may have sent the request.
        if (each.inRound && !each.restoring && each.composites == 0 && !isAboutRequest(request) && !isFileLookUp(request)
            && !each.machine->engine().browser().isLoadingDeltaRecords())
            each.roundHitFault = true;
        return fault;
    }
    if (each.holds > 0) {
        --each.holds;
        Interception held;
        held.kind = Interception::Kind::hold;
        return held;
    }
    return {};
}

void Simulation::watch(int index)
{
    ClipboardDriveActivity& activity = computer(index).machine->engine().activity();
    QObject::connect(&activity, &ClipboardDriveActivity::statusChanged, &activity, [this, index, &activity] {
        outcome_.statusLog.append(QStringLiteral("after step %1, %2: %3").arg(stepNumber_).arg(name(index), activity.status()));
        if (activity.status() == syncingStatus) {
            Computer& each = computer(index);
            each.inRound = true;
            each.roundHitFault = false;
            each.selectionAtStart.clear();
            const ClipboardDriveUploadPolicy policy = ClipboardDriveUploadPolicy::fromSettings(each.machine->engineDefaults());
            for (const ClipboardRecord& item : policy.selection(each.model->items()))
                each.selectionAtStart.insert(item.id);
            each.deletedAtStart.clear();
            for (const QUuid& id : each.model->deletedRecordIDs())
                each.deletedAtStart.insert(id);
        }
    });
    QObject::connect(&activity, &ClipboardDriveActivity::isSyncingChanged, &activity, [this, index, &activity] {
        if (!activity.isSyncing() && computer(index).inRound)
            roundEnded(index);
    });
    ClipboardDriveConnection& connection = computer(index).machine->engine().connection();
    QObject::connect(&connection, &ClipboardDriveConnection::signInFinished, &connection,
                     [this, index] { computer(index).signingIn = false; });
}

void Simulation::roundEnded(int index)
{
    Computer& each = computer(index);
    each.inRound = false;
    if (each.dying || each.dead)
        return;
    const QString status = each.machine->engine().activity().status();
    each.lastRoundSucceeded = claimsSuccess(status) && !status.startsWith(QStringLiteral("Restored "));
    each.statusJudged = false;
    if (each.lastRoundSucceeded && !each.roundHitFault)
        each.statusJudged = judgeClaim(index);
    if (each.lastRoundSucceeded && each.retiresAfterNextSuccess)
        retire(index);
    if (failedOnAFile(status))
        violation(QStringLiteral("step %1: a round of %2 failed because of a file on Drive: %3").arg(stepNumber_).arg(name(index), status));
    if (each.roundHitFault && claimsSuccess(status))
        violation(QStringLiteral("step %1: a round of %2 says \"%3\" although Drive failed one of its requests")
                      .arg(stepNumber_)
                      .arg(name(index), status));
}

QSet<QUuid> Simulation::driveTombstones() const
{
    QSet<QUuid> ids;
    for (const auto& file : server_.liveFiles()) {
        if (file.name != deletionsName && file.name != mainName)
            continue;
        if (const auto archive = CloudClipboardArchive::decode(file.content))
            ids.unite(archive->deletedIDs);
    }
    return ids;
}

QSet<QUuid> Simulation::idsOf(const ClipboardModel& model) const
{
    QSet<QUuid> ids;
    for (const ClipboardRecord& item : model.items())
        ids.insert(item.id);
    return ids;
}

bool Simulation::quiet()
{
    if (QThreadPool::globalInstance()->activeThreadCount() > 0)
        return false;
    QMap<int, int> held;
    for (const auto& request : server_.heldRequests())
        held[computerOf(request)] += 1;
    const auto settled = [&](SimulatedMachine& machine, int index) {
        if (machine.isBrowsing())
            return false;
        // A disconnect removes the token on the keyring's thread, and tells when it is done.
        const QList<QFutureWatcherBase*> keyringCalls = machine.engine().connection().findChildren<QFutureWatcherBase*>();
        for (const QFutureWatcherBase* call : keyringCalls)
            if (!call->isFinished())
                return false;
        machine.engine().files().archiveCache().waitUntilIdle();
        int running = 0;
        const QList<QNetworkReply*> replies = machine.engine().connection().findChildren<QNetworkReply*>();
        for (QNetworkReply* reply : replies)
            running += reply->isRunning() ? 1 : 0;
        return running == held.value(index);
    };
    for (int index = 0; index < static_cast<int>(computers_.size()); ++index) {
        Computer& each = computer(index);
        each.model->waitForSaves();
        if (each.signingIn || !settled(*each.machine, index))
            return false;
    }
    if (fresh_ && !settled(*fresh_, -2))
        return false;
    return true;
}

bool Simulation::rest()
{
    QElapsedTimer waited;
    waited.start();
    QTimer tick;
    tick.start(2);
    const EventCounter events(&tick);
    int calm = 0;
    while (waited.elapsed() < restMilliseconds) {
        const quint64 before = events.count();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // At rest: a pass handled nothing, and nothing is under way on a worker, on the
        // network (but the held requests) or in a browser.
        if (events.count() == before && quiet()) {
            if (++calm >= 2)
                return true;
            continue;
        }
        calm = 0;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return false;
}

void Simulation::confirmSignIns()
{
    // The user confirms the account the browser reached as soon as it is asked.
    for (int round = 0; round < 3; ++round) {
        bool confirmed = false;
        for (int index = 0; index < static_cast<int>(computers_.size()); ++index)
            if (auto& each = computers_[static_cast<std::size_t>(index)];
                !each->machine->engine().connection().pendingAccountEmail().isEmpty()) {
                wake(index);
                each->signingIn = true;
                each->machine->engine().connection().confirmAccount();
                // Refused (another switch holds the turn): nothing to wait for.
                if (!each->machine->engine().connection().pendingAccountEmail().isEmpty())
                    each->signingIn = false;
                confirmed = true;
            }
        if (!confirmed)
            return;
        (void)rest();
    }
}

void Simulation::start()
{
    QHashSeed::setDeterministicGlobalSeed();
    sweepHold_.emplace();
    computers_.reserve(schedule_.computers.size()); // never moved: the write gate reads them
    setAtomicWriteGate([this](const QString& destination) { return letWriteLand(destination); });
    server_.setPageTokensByPlace(schedule_.pageTokensByPlace);
    scheduler_.emplace([this](const ClipboardModel& model) -> ClipboardSyncScheduler* {
        for (auto& each : computers_)
            if (each->model == &model)
                return &each->machine->engine().round();
        return nullptr; // the fresh computer only restores

    });
    server_.interceptDriveRequests([this](const FakeGoogleServer::Request& request) { return intercept(request); });
    if (schedule_.listingLag > 0)
        server_.setListingLag([this] { return static_cast<int>(lagRandom_() % static_cast<std::uint64_t>(schedule_.listingLag + 1)); });
    server_.setListingPageLimit(schedule_.listingPageLimit);
    for (int index = 0; index < schedule_.machines; ++index)
        addComputer();
}

// Automatic rounds wait longer than any schedule runs: rounds start only as drawn, so a
// seed replays the same interleaving.
constexpr int automaticSyncDelay = 600'000;
// Backups large enough that nothing made in a schedule is left out, and the history's
// item limit of a computer whose traits do not say otherwise.
constexpr int itemLimit = 5000;

void Simulation::addComputer()
{
    const int index = static_cast<int>(computers_.size());
    auto each = std::make_unique<Computer>();
    each->traits = schedule_.computers.at(static_cast<std::size_t>(index));
    each->expires = each->traits.expires;
    each->machine = std::make_unique<SimulatedMachine>(server_, name(index), historyKeys_);
    each->home = each->machine->homePath();
    each->machine->historyItemLimit = each->traits.itemLimit;
    each->machine->expiresAfter30Days = each->expires;
    each->machine->now = clockOf(index);
    each->machine->engineDefaults().setInteger(QStringLiteral("clipboard.cloudLimit"), itemLimit);
    server_.setListingDelay(QStringLiteral("access-") + name(index), each->traits.listingDelay);
    each->machine->startEngine(automaticSyncDelay, schedule_.foldThreshold);
    each->model = &each->machine->activate();
    {
        const std::lock_guard lock(trapMutex_);
        computers_.push_back(std::move(each));
    }
    watch(index);
}

Timestamp Simulation::clockOf(int index) const
{
    const int skew = schedule_.computers.at(static_cast<std::size_t>(index)).clockSkewDays;
    return clock_.addingSeconds(86400.0 * skew);
}

void Simulation::setClocks()
{
    for (int index = 0; index < static_cast<int>(computers_.size()); ++index)
        computer(index).machine->now = clockOf(index);
}

namespace {

// Whether a file is one a program writes and leaves only when it dies mid-write.
bool isTemporaryFile(const QString& name)
{
    return name.startsWith(QStringLiteral(".clipboard-")) || name.startsWith(QStringLiteral(".defaults-"))
        || name.startsWith(QStringLiteral(".tmp-"));
}

// Copies a folder's folders and files (but temporary ones), keeping their modes.
void copyFolder(const QString& from, const QString& to)
{
    QDirIterator entries(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        const QString copy = to + path.mid(from.size());
        if (entries.fileInfo().isDir()) {
            QDir().mkpath(copy);
            QFile::setPermissions(copy, entries.fileInfo().permissions());
        } else if (!isTemporaryFile(entries.fileName())) {
            QDir().mkpath(QFileInfo(copy).absolutePath());
            (void)QFile::copy(path, copy);
        }
    }
}

} // namespace

bool Simulation::letWriteLand(const QString& destination)
{
    const std::lock_guard lock(trapMutex_);
    for (const auto& each : computers_) {
        if (!destination.startsWith(each->home + QLatin1Char('/')))
            continue;
        if (each->dead)
            return false;
        if (each->writesBeforeKill < 0 || each->writesBeforeKill-- > 0)
            return true;
        dieNow(*each);
        return false;
    }
    return true;
}

bool Simulation::countDriveWrite(int index)
{
    bool died = false;
    whileNoAtomicWriteLands([&] {
        const std::lock_guard lock(trapMutex_);
        Computer& each = computer(index);
        if (each.dead || each.writesBeforeKill < 0 || each.writesBeforeKill-- > 0)
            return;
        dieNow(each);
        died = true;
    });
    return died;
}

void Simulation::dieNow(Computer& each)
{
    // Called with no write landing: what is on its disk now is what its next start finds.
    each.dead = true;
    each.writesBeforeKill = -1;
    each.diskAtDeath = std::make_unique<QTemporaryDir>();
    copyFolder(each.home, each.diskAtDeath->path());
}

void Simulation::completeKills()
{
    for (int index = 0; index < static_cast<int>(computers_.size()); ++index) {
        if (!computer(index).dead)
            continue;
        wake(index);
        if (!bringToAnEnd(index))
            continue;
        restartFromDisk(index);
        reconcileAfterDeath(index, stepNumber_);
        killedThisStep_.insert(index);
    }
}

void Simulation::killAndRestart(int index)
{
    wake(index);
    if (!bringToAnEnd(index))
        return;
    restartFromDisk(index);
    reconcileAfterDeath(index, stepNumber_);
    killedThisStep_.insert(index);
}

bool Simulation::bringToAnEnd(int index)
{
    Computer& each = computer(index);
    ClipboardGoogleDriveSync* engine = &each.machine->engine();
    each.dying = true;
    // Whatever it sent and was not answered stays with Drive (a held upload may still land).
    for (int attempt = 0; attempt < 5; ++attempt) {
        const QList<QNetworkReply*> replies = engine->connection().findChildren<QNetworkReply*>();
        for (QNetworkReply* reply : replies)
            if (reply->isRunning())
                reply->abort();
        if (!rest())
            break;
        if (!engine->activity().isSyncing() && each.composites == 0 && !engine->browser().isLoadingDeltaRecords())
            break;
    }
    if (engine->activity().isSyncing() || each.composites > 0) {
        violation(QStringLiteral("step %1: %2 could not be brought to an end to be killed").arg(stepNumber_).arg(name(index)));
        each.dying = false;
        return false;
    }
    return true;
}

void Simulation::restartFromDisk(int index)
{
    Computer& each = computer(index);
    each.machine->kill();
    each.model = nullptr;
    if (each.diskAtDeath) {
        QDir(each.home).removeRecursively();
        QDir().mkpath(each.home);
        QFile::setPermissions(each.home, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        copyFolder(each.diskAtDeath->path(), each.home);
        each.diskAtDeath.reset();
    }
    {
        const std::lock_guard lock(trapMutex_);
        each.dead = false;
        each.writesBeforeKill = -1;
    }
    each.dying = false;
    each.holds = 0;
    each.nextFault.reset();
    each.nextUploadFault.reset();
    each.slowUploads = 0;
    each.inRound = false;
    each.restoring = false;
    each.signingIn = false;
    each.lastRoundSucceeded = false;
    each.statusJudged = false;
    each.damageNextDeletionsRead = false;
    each.fireAutomaticRoundAfterNextAction = false;
    each.machine->expiresAfter30Days = each.expires;
    each.machine->startEngine(automaticSyncDelay, schedule_.foldThreshold);
    each.model = &each.machine->activate();
    watch(index);
}

void Simulation::reconcileAfterDeath(int index, int deathStep)
{
    // A copy, deletion or restore of the step it died in reached its disk or not: its
    // history after the start says which (a deletion that is gone stays gone, for good).
    const QSet<QUuid> held = idsOf(*computer(index).model);
    for (auto& [id, fate] : fates_) {
        if (fate.lastBy != index || fate.changedAtStep != deathStep)
            continue;
        if (fate.alive && !held.contains(id))
            fate.ambiguous = true;
        if (!fate.alive && held.contains(id)) {
            fate.deletedBy.remove(index);
            fate.alive = fate.deletedBy.isEmpty();
            fate.ambiguous = !fate.alive || fate.ambiguousBeforeDeletion;
            fate.deletionConfirmed = false;
        }
    }
    computer(index).heldAfterLastStep.clear();
    for (const ClipboardRecord& item : computer(index).model->items())
        computer(index).heldAfterLastStep.insert(item.id, item.isPinned);
}

void Simulation::retire(int index)
{
    Computer& each = computer(index);
    int inUseCount = 0;
    for (int other = 0; other < static_cast<int>(computers_.size()); ++other)
        inUseCount += inUse(other) ? 1 : 0;
    ClipboardGoogleDriveSync& engine = each.machine->engine();
    if (each.retired || inUseCount < 2)
        return;
    // After its last round, if that said it synced and nothing of it runs now; else right
    // after its next round that says so.
    bool busy = engine.activity().isSyncing() || each.composites > 0 || !engine.connection().pendingAccountEmail().isEmpty();
    for (const auto& request : server_.heldRequests())
        busy = busy || computerOf(request) == index;
    if (!each.lastRoundSucceeded || busy) {
        each.retiresAfterNextSuccess = true;
        return;
    }
    each.retired = true;
    each.retiresAfterNextSuccess = false;
    // Its program no longer runs: no sweep of it comes due.
    if (auto* sweep = each.model->findChild<QTimer*>(expiryTimerName))
        sweep->stop();
    // What it did after its last round that said it synced never reached Drive: either
    // way is right for the others. So is an item no round claimed since (the backup that
    // held it may have been deleted) that no computer still in use holds: nobody will
    // back it up again.
    QSet<QUuid> heldElsewhere;
    for (int other = 0; other < static_cast<int>(computers_.size()); ++other)
        if (inUse(other) && computer(other).model)
            heldElsewhere.unite(idsOf(*computer(other).model));
    for (auto& [id, fate] : fates_) {
        if (fate.alive && !everClaimed_.contains(id) && (fate.lastBy == index || !heldElsewhere.contains(id)))
            fate.ambiguous = true;
        if (fate.lastBy == index && !fate.alive && !fate.deletionConfirmed)
            fate.ambiguous = true;
    }
}

Simulation::DriveContent Simulation::driveContent() const
{
    QString state;
    for (const auto& file : server_.liveFiles())
        state += file.id + QLatin1Char(':') + QString::number(file.version) + QLatin1Char(',');
    if (driveContent_ && state == driveContentState_)
        return *driveContent_;
    DriveContent content;
    for (const auto& file : server_.liveFiles()) {
        const bool main = file.name == mainName;
        const bool item = file.name.startsWith(simulationItemPrefix);
        if (!main && !item && file.name != deletionsName)
            continue;
        const auto archive = CloudClipboardArchive::decode(file.content);
        if (!archive || !archive->isValid())
            continue;
        content.tombstones.unite(archive->deletedIDs);
        for (const CloudClipboardRecord& record : archive->records)
            content.ids.insert(record.id);
    }
    for (const auto& file : server_.liveFiles()) {
        if (file.name != mainName && !file.name.startsWith(simulationItemPrefix))
            continue;
        if (const auto archive = CloudClipboardArchive::decode(file.content))
            for (const CloudClipboardRecord& record : archive->records)
                if (!content.tombstones.contains(record.id))
                    keepNewest(content.newestLiveTexts, record.preview, record.createdAt);
    }
    driveContentState_ = state;
    driveContent_ = content;
    return content;
}

bool Simulation::judgeClaim(int index)
{
    // Judged as any other, also when the user deleted the whole backup on another computer
    // while this round ran: what it says must hold when it says it. (A deletion after it
    // takes the claim with the backup: see forgetClaimsOfTheDeletedBackup.)
    Computer& each = computer(index);
    const QString status = each.machine->engine().activity().status();
    const DriveContent drive = driveContent();
    // The round chose its selection between its start and its end: what both hold.
    const ClipboardDriveUploadPolicy policy = ClipboardDriveUploadPolicy::fromSettings(each.machine->engineDefaults());
    QSet<QUuid> selectedAtEnd;
    for (const ClipboardRecord& item : policy.selection(each.model->items()))
        selectedAtEnd.insert(item.id);
    QSet<QUuid> claim;
    for (const QUuid& id : std::as_const(each.selectionAtStart)) {
        if (!selectedAtEnd.contains(id))
            continue;
        claim.insert(id);
        const auto fate = fates_.find(id);
        if (fate == fates_.end() || !fate->second.alive || fate->second.ambiguous)
            continue;
        // Every item is backed up under its own id: another item of the same text, which its
        // own deletion or another computer's retention can take away, never covers it.
        if (!drive.ids.contains(id))
            violation(QStringLiteral("step %1: %2 says \"%3\" but its item %4 is in no file on Drive")
                          .arg(stepNumber_)
                          .arg(name(index), status, fate->second.text));
    }
    each.lastClaim = claim;
    everClaimed_.unite(claim);
    for (const QUuid& id : std::as_const(each.deletedAtStart)) {
        const auto fate = fates_.find(id);
        if (fate == fates_.end() || fate->second.alive || fate->second.ambiguous)
            continue;
        if (!drive.tombstones.contains(id))
            violation(QStringLiteral("step %1: %2 says \"%3\" but its deletion of %4 is not on Drive")
                          .arg(stepNumber_)
                          .arg(name(index), status, fate->second.text));
        else
            fate->second.deletionConfirmed = true;
    }
    return true;
}

void Simulation::judgeStatuses()
{
    if (deletingMainBackup_ > 0)
        return;
    for (int index = 0; index < static_cast<int>(computers_.size()); ++index) {
        Computer& each = computer(index);
        if (each.retired || !each.model || each.inRound || !each.statusJudged)
            continue;
        const QString status = each.machine->engine().activity().status();
        if (!claimsSuccess(status) || status.startsWith(QStringLiteral("Restored ")))
            continue;
        const DriveContent drive = driveContent();
        const ClipboardDriveUploadPolicy policy = ClipboardDriveUploadPolicy::fromSettings(each.machine->engineDefaults());
        for (const ClipboardRecord& item : policy.selection(each.model->items())) {
            const auto fate = fates_.find(item.id);
            if (fate == fates_.end() || !fate->second.alive || fate->second.ambiguous)
                continue;
            if (!drive.ids.contains(item.id)) {
                violation(QStringLiteral("after step %1, %2 says \"%3\" but its item %4 is in no file on Drive")
                              .arg(stepNumber_)
                              .arg(name(index), status, fate->second.text));
                each.statusJudged = false;
                break;
            }
        }
        if (!each.statusJudged)
            continue;
        for (const QUuid& id : each.model->deletedRecordIDs()) {
            const auto fate = fates_.find(id);
            if (fate == fates_.end() || fate->second.alive || fate->second.ambiguous)
                continue;
            if (!drive.tombstones.contains(id)) {
                violation(QStringLiteral("after step %1, %2 says \"%3\" but its deletion of %4 is not on Drive")
                              .arg(stepNumber_)
                              .arg(name(index), status, fate->second.text));
                each.statusJudged = false;
                break;
            }
        }
    }
}

bool Simulation::runDueSweeps()
{
    // A sweep is due when the history holds an item older than 30 days by its own clock
    // (its program would sweep within the hour); it runs with its own settings current.
    for (int pass = 0; pass < 4; ++pass) {
        bool swept = false;
        for (int index = 0; index < static_cast<int>(computers_.size()); ++index) {
            Computer& each = computer(index);
            if (each.retired || !each.model || !each.expires)
                continue;
            const Timestamp cutoff = clockOf(index).addingSeconds(-ClipboardModel::expiryAgeSeconds);
            const std::vector<ClipboardRecord>& items = each.model->items();
            if (std::none_of(items.begin(), items.end(),
                             [&](const ClipboardRecord& item) { return !item.isPinned && item.createdAt < cutoff; }))
                continue;
            auto* sweep = each.model->findChild<QTimer*>(expiryTimerName);
            if (!sweep)
                continue;
            wake(index);
            sweepHold_->release(sweep);
            sweep->start(0);
            QElapsedTimer waited;
            waited.start();
            while (sweepHold_->releasing() && waited.elapsed() < restMilliseconds)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            if (!rest())
                return false;
            swept = true;
        }
        if (!swept)
            return true;
    }
    return true;
}

Retention Simulation::retentionOf(int index) const
{
    const Computer& each = *computers_[static_cast<std::size_t>(index)];
    return Retention{each.expires, clockOf(index), each.traits.itemLimit};
}

bool Simulation::keeps(const Retention& retention, const std::vector<ClipboardRecord>& held, const QUuid& id,
                       const ItemFate& fate) const
{
    if (retention.expires && fate.createdAt < retention.now.addingSeconds(-ClipboardModel::expiryAgeSeconds))
        return false;
    // Beyond the limit only when the history holds as many other items as it keeps that are
    // as new (pinned ones counted too: they leave it more room, never less), another
    // computer's copy of the same text among them.
    if (static_cast<int>(held.size()) < retention.itemLimit)
        return true;
    const auto asNew = std::count_if(held.begin(), held.end(), [&](const ClipboardRecord& item) {
        return item.id != id && !(fate.createdAt > item.createdAt);
    });
    return asNew < retention.itemLimit;
}

void Simulation::judgeVanished()
{
    for (int index = 0; index < static_cast<int>(computers_.size()); ++index) {
        Computer& each = computer(index);
        if (!each.model)
            continue;
        QHash<QUuid, bool> held;
        for (const ClipboardRecord& item : each.model->items())
            held.insert(item.id, item.isPinned);
        // Started again from its disk this step: what it lost of this step is reconciled.
        if (!each.retired && !killedThisStep_.contains(index)) {
            const Retention retention = retentionOf(index);
            for (auto before = each.heldAfterLastStep.cbegin(); before != each.heldAfterLastStep.cend(); ++before) {
                if (held.contains(before.key()))
                    continue;
                const auto fate = fates_.find(before.key());
                if (fate == fates_.end() || !fate->second.alive || fate->second.ambiguous)
                    continue;
                // (A pinned item its user unpinned in this step may go too.)
                if (!keeps(retention, each.model->items(), fate->first, fate->second)) {
                    each.leftByRetention.insert(fate->first);
                    continue;
                }
                violation(QStringLiteral("after step %1, item %2 (made on %3) left %4, though nobody deleted it and %4 keeps it")
                              .arg(stepNumber_)
                              .arg(fate->second.text, name(fate->second.madeBy), name(index)));
            }
        }
        each.heldAfterLastStep = std::move(held);
    }
}

void Simulation::forgetWhatOnlyRetentionKept()
{
    // A computer never used again passes nothing on.
    QHash<QString, Timestamp> held;
    for (auto& each : computers_)
        if (each->model && !each->retired)
            for (const ClipboardRecord& item : each->model->items())
                keepNewest(held, item.preview, item.createdAt);
    const DriveContent drive = driveContent();
    const auto carried = [](const QHash<QString, Timestamp>& newest, const ItemFate& fate) {
        const auto found = newest.constFind(fate.text);
        return found != newest.cend() && !(*found < fate.createdAt);
    };
    for (auto& [fateId, fate] : fates_) {
        const QUuid& id = fateId;
        if (!fate.alive || fate.ambiguous || everClaimed_.contains(id) || carried(held, fate) || drive.ids.contains(id)
            || carried(drive.newestLiveTexts, fate))
            continue;
        // Its maker's retention dropped it, or the last computer in use that held it
        // (after the user deleted the backup that held it too).
        const bool droppedElsewhere = std::any_of(computers_.begin(), computers_.end(), [&id](const auto& each) {
            return !each->retired && each->leftByRetention.contains(id);
        });
        if (droppedElsewhere || !keeps(retentionOf(fate.madeBy), computer(fate.madeBy).model->items(), id, fate))
            fate.ambiguous = true;
    }
}

void Simulation::traceState()
{
    if (!tracing_)
        return;
    QStringList files;
    for (const auto& file : server_.liveFiles()) {
        QStringList texts;
        if (const auto archive = CloudClipboardArchive::decode(file.content)) {
            for (const auto& record : archive->records)
                texts.append(record.preview);
            for (const QUuid& id : archive->deletedIDs)
                texts.append(QStringLiteral("-") + (fates_.count(id) ? fates_.at(id).text : QStringLiteral("?")));
        }
        files.append(QStringLiteral("%1 %2: %3").arg(file.id, file.name.left(30), texts.join(QLatin1Char(','))));
    }
    outcome_.statusLog.append(QStringLiteral("trace: after step %1, Drive: %2").arg(stepNumber_).arg(files.join(QStringLiteral(" | "))));
    for (int index = 0; index < static_cast<int>(computers_.size()); ++index) {
        QStringList texts;
        for (const ClipboardRecord& item : computer(index).model->items())
            texts.append(item.preview);
        outcome_.statusLog.append(QStringLiteral("trace: %1 holds %2").arg(name(index), texts.join(QLatin1Char(','))));
    }
}

void Simulation::judgeDeletionsOnDrive()
{
    for (const QUuid& id : driveContent().tombstones) {
        const auto fate = fates_.find(id);
        if (fate == fates_.end() || !fate->second.alive || fate->second.ambiguous || deletionsNobodyMade_.contains(id))
            continue;
        deletionsNobodyMade_.insert(id);
        violation(QStringLiteral("after step %1, Drive holds a deletion of item %2 (made on %3), which nobody deleted")
                      .arg(stepNumber_)
                      .arg(fate->second.text, name(fate->second.madeBy)));
    }
}

void Simulation::checkIdentifierListsOnDisk()
{
    for (int index = 0; index < static_cast<int>(computers_.size()); ++index) {
        Computer& each = computer(index);
        if (!each.model || !each.model->storageIsReady() || each.model->notSavedChangeCount() > 0
            || each.model->saveWait() != ClipboardModel::SaveWait::none)
            continue;
        QSet<QUuid> onDisk;
        for (const QString& text : Settings::readStringList(each.machine->historyDefaults(), Settings::deletedItemIDs).value_or(QStringList()))
            if (const auto id = parseUuidText(text))
                onDisk.insert(*id);
        QSet<QUuid> inHistory;
        for (const QUuid& id : each.model->deletedRecordIDs())
            inHistory.insert(id);
        if (onDisk != inHistory)
            violation(QStringLiteral("after step %1, the deleted identifiers on the disk of %2 are not its history's (%3 against %4)")
                          .arg(stepNumber_)
                          .arg(name(index))
                          .arg(onDisk.size())
                          .arg(inHistory.size()));
    }
}

bool Simulation::unreadableDeletionsFileStands() const
{
    for (const auto& file : server_.liveFiles())
        if (file.name == deletionsName) {
            const auto archive = CloudClipboardArchive::decode(file.content);
            if (!archive || !archive->isValid())
                return true;
        }
    return false;
}

void Simulation::judgeRestored(const QString& holder, const QSet<QString>& texts, const QSet<QUuid>& ids)
{
    // While a deletions file nobody can read stands, a restore brings nothing it may delete.
    const bool heldBack = unreadableDeletionsFileStands();
    for (int index = 0; index < static_cast<int>(computers_.size()) && !heldBack; ++index)
        for (const QUuid& id : std::as_const(computer(index).lastClaim)) {
            const auto fate = fates_.find(id);
            if (fate == fates_.end() || !fate->second.alive || fate->second.ambiguous)
                continue;
            if (!texts.contains(fate->second.text))
                violation(QStringLiteral("%1 lacks item %2, which the last round of %3%4 said was backed up")
                              .arg(holder, fate->second.text, name(index),
                                   computer(index).retired ? QStringLiteral(" (never used again)") : QString()));
        }
    for (const auto& [id, fate] : fates_)
        if (fate.deletionConfirmed && !fate.alive && !fate.ambiguous && ids.contains(id))
            violation(QStringLiteral("%1 has item %2, whose deletion a round of %3 said it synced").arg(holder, fate.text, name(fate.lastBy)));
}

bool Simulation::freshRestore(const QString& when)
{
    // A new computer takes longer to set up than listings lag behind.
    server_.catchUpListings();
    // Without a main archive there is nothing to restore (a new computer would start a
    // backup of its own): every claim still standing must rest on an item file still live,
    // which that backup's next round takes in (one a round wrote while another computer
    // deleted the backup, say).
    bool readableMain = false;
    for (const auto& file : liveFilesStartingWith(server_, mainName)) {
        const auto archive = CloudClipboardArchive::decode(file.content);
        readableMain = readableMain || (archive && archive->isValid());
    }
    if (!readableMain) {
        const DriveContent drive = driveContent();
        QSet<QString> inItemFiles;
        for (const auto& file : liveFilesStartingWith(server_, simulationItemPrefix))
            if (const auto archive = CloudClipboardArchive::decode(file.content); archive && archive->isValid())
                for (const CloudClipboardRecord& record : archive->records)
                    if (!drive.tombstones.contains(record.id))
                        inItemFiles.insert(record.preview);
        judgeRestored(QStringLiteral("the backup %1 (it has no main archive)").arg(when), inItemFiles, {});
        return false;
    }
    ++freshRestores_;
    fresh_ = std::make_unique<SimulatedMachine>(server_, QStringLiteral("Fresh%1").arg(freshRestores_), historyKeys_);
    fresh_->historyItemLimit = itemLimit;
    fresh_->startEngine(automaticSyncDelay, schedule_.foldThreshold);
    ClipboardModel& restored = fresh_->activate();
    (void)fresh_->engine().round().syncNow(restored);
    if (!rest())
        violation(QStringLiteral("the fresh computer's restore %1 did not come to rest").arg(when));
    const QString status = fresh_->engine().activity().status();
    outcome_.statusLog.append(QStringLiteral("%1, a fresh computer: %2").arg(when, status));
    // A restore whose claim its own listings could not confirm yet (they still show files
    // it trashed itself) may say only that it is ready; what it restored is judged alike.
    const bool restoredOrReady =
        status.startsWith(QStringLiteral("Restored ")) || status == QStringLiteral("Google Drive connected · ready to sync");
    if (!restoredOrReady || !settledStatus(status))
        violation(QStringLiteral("the fresh computer's restore %1 says \"%2\"").arg(when, status));
    QSet<QString> texts;
    QSet<QUuid> ids;
    for (const ClipboardRecord& item : restored.items()) {
        texts.insert(item.preview);
        ids.insert(item.id);
    }
    judgeRestored(QStringLiteral("the fresh computer's restore %1").arg(when), texts, ids);
    return true;
}

void Simulation::laggingFreshRestore(const SimulationStep& step)
{
    ++freshRestores_;
    const QString computerName = QStringLiteral("Fresh%1").arg(freshRestores_);
    const QString token = QStringLiteral("access-") + computerName;
    const int delay = SimulationSchedule::listingDelayOfFreshComputer(step);
    server_.setListingDelay(token, delay);
    fresh_ = std::make_unique<SimulatedMachine>(server_, computerName, historyKeys_);
    fresh_->historyItemLimit = itemLimit;
    fresh_->startEngine(automaticSyncDelay, schedule_.foldThreshold);
    ClipboardModel& restored = fresh_->activate();
    if (step.count == 1)
        damageDeletionsReadOf_ = token;
    // What Drive holds as it starts, and which of it its listings show.
    struct SeenFile final {
        bool live = false;
        bool listed = false;
        QSet<QUuid> records;
        QSet<QUuid> tombstones;
    };
    std::vector<SeenFile> seen;
    for (const auto& file : server_.files()) {
        if (file.deletedForGood || (file.name != mainName && file.name != deletionsName && !file.name.startsWith(simulationItemPrefix)))
            continue;
        SeenFile each{!file.trashed, server_.isListedFor(token, file.id), {}, {}};
        if (const auto archive = CloudClipboardArchive::decode(file.content); archive && archive->isValid()) {
            for (const CloudClipboardRecord& record : archive->records)
                each.records.insert(record.id);
            each.tombstones = archive->deletedIDs;
        }
        seen.push_back(std::move(each));
    }
    (void)fresh_->engine().round().syncNow(restored);
    const QString when = QStringLiteral("after step %1 (its listings %2 requests old%3)")
                             .arg(stepNumber_)
                             .arg(delay)
                             .arg(step.count == 1 ? QStringLiteral(", its first read of the deletions file damaged") : QString());
    if (!rest())
        violation(QStringLiteral("the fresh computer's restore %1 did not come to rest").arg(when));
    damageDeletionsReadOf_.clear();
    const QString status = fresh_->engine().activity().status();
    outcome_.statusLog.append(QStringLiteral("%1, a fresh computer: %2").arg(when, status));
    if (failedOnAFile(status))
        violation(QStringLiteral("the fresh computer's restore %1 failed because of a file on Drive: %2").arg(when, status));
    // It may lack what its listings do not show yet. It brings back no deletion a round
    // said it synced, unless the deletion is in no file its listings show while the item
    // is in a file still live (its next round takes the deletion): a file it could not
    // read, or one in the trash, restores nothing that file may have deleted.
    const QSet<QUuid> held = idsOf(restored);
    if (tracing_) {
        QStringList texts;
        for (const ClipboardRecord& item : restored.items())
            texts.append(item.preview);
        outcome_.statusLog.append(QStringLiteral("trace: the fresh computer holds %1").arg(texts.join(QLatin1Char(','))));
    }
    for (const auto& [fateId, fate] : fates_) {
        const QUuid& id = fateId;
        if (!fate.deletionConfirmed || fate.alive || fate.ambiguous || !held.contains(id))
            continue;
        const bool deletionShown = std::any_of(seen.begin(), seen.end(),
                                               [&](const SeenFile& file) { return file.live && file.listed && file.tombstones.contains(id); });
        const bool itemLive =
            std::any_of(seen.begin(), seen.end(), [&](const SeenFile& file) { return file.live && file.records.contains(id); });
        if (deletionShown || !itemLive)
            violation(QStringLiteral("the fresh computer's restore %1 has item %2, whose deletion a round of %3 said it synced")
                          .arg(when, fate.text, name(fate.lastBy)));
    }
    fresh_->kill();
    fresh_.reset();
}

void Simulation::judgeDatedDeletions(SimulatedMachine& viewer, const QString& when)
{
    if (datedDeletions_.isEmpty())
        return;
    ClipboardGoogleDriveSync& engine = viewer.engine();
    (void)engine.browser().refreshBackups();
    if (!rest())
        return violation(QStringLiteral("%1 could not list the backups to show its dated backups").arg(when));
    const QList<ClipboardDriveBackup> listed = engine.files().backups();
    for (const ClipboardDriveBackup& backup : listed) {
        const auto deleted = datedDeletions_.constFind(backup.name);
        if (deleted == datedDeletions_.cend())
            continue;
        (void)engine.browser().openBackup(backup);
        if (!rest())
            return violation(QStringLiteral("%1 could not open the dated backup %2").arg(when, backup.name));
        const auto& shown = engine.browser().selectedBackup();
        if (!shown || shown->id != backup.id)
            continue;
        for (const CloudClipboardRecord& record : engine.browser().previewRecords())
            if (deleted->contains(record.id))
                violation(QStringLiteral("%1 shows item %2 in the dated backup %3, though a user was told it was deleted from it")
                              .arg(when, record.preview, backup.name));
    }
}

void Simulation::forgetClaimsOfTheDeletedBackup()
{
    // The user deleted the backup: what it held and the deletions it kept went with it.
    for (auto& each : computers_) {
        each->lastClaim.clear();
        each->statusJudged = false;
    }
    everClaimed_.clear();
    // An item stays only where a computer in use holds it, under its own identifier:
    // another computer's item with the same text is not it.
    QSet<QUuid> held;
    for (auto& each : computers_)
        if (!each->retired && each->model)
            held.unite(idsOf(*each->model));
    for (auto& [id, fate] : fates_) {
        if (!fate.alive || !held.contains(id))
            fate.ambiguous = true;
        fate.deletionConfirmed = false;
    }
}

QCoro::Task<void> Simulation::deleteFromBackup(int index, SimulationStep step)
{
    Computer& each = computer(index);
    ++each.composites;
    ClipboardGoogleDriveSync& engine = each.machine->engine();
    auto listing = engine.browser().refreshBackups();
    co_await std::move(listing);
    const bool ofMain = step.kind == Kind::deleteMainBackup || step.kind == Kind::deleteItemOfMainBackup;
    const std::optional<ClipboardDriveBackup> chosen = chosenBackup(engine.files().backups(), ofMain, step.choice);
    if (!chosen) {
        --each.composites;
        co_return;
    }
    if (step.kind == Kind::deleteMainBackup || step.kind == Kind::deleteDatedBackup) {
        // From the moment the user confirms, the backup may go, with its claims; claims
        // made while it goes may go too.
        if (step.kind == Kind::deleteMainBackup) {
            forgetClaimsOfTheDeletedBackup();
            ++deletingMainBackup_;
            ++mainBackupDeletionsStarted_;
        }
        auto deleting = engine.deletion().deleteBackup(*chosen);
        co_await std::move(deleting);
        if (step.kind == Kind::deleteMainBackup) {
            --deletingMainBackup_;
            backupDeletedUntil_ = server_.driveRequestCount() + schedule_.listingLag;
        }
        // The backup is gone once its main archive is in the trash, whatever the rest did.
        bool trashed = false;
        for (const auto& file : server_.files())
            trashed = trashed || (file.id == chosen->id && file.trashed);
        if (step.kind == Kind::deleteMainBackup && trashed)
            forgetClaimsOfTheDeletedBackup();
        --each.composites;
        co_return;
    }
    auto opening = engine.browser().openBackup(*chosen);
    co_await std::move(opening);
    const auto& shown = engine.browser().selectedBackup();
    const std::vector<CloudClipboardRecord> records = engine.browser().previewRecords();
    if (!shown || shown->id != chosen->id || records.empty()) {
        --each.composites;
        co_return;
    }
    const CloudClipboardRecord record = records.at(static_cast<std::size_t>(step.choice + step.count) % records.size());
    // While it runs, the item may or may not be gone already (its tombstone may be on Drive).
    if (ofMain)
        if (auto fate = fates_.find(record.id); fate != fates_.end())
            fate->second.ambiguous = true;
    // This computer's own listings may lag further behind than anyone's.
    const bool backupGoingAtStart = deletingMainBackup_ > 0
        || (backupDeletedUntil_ >= 0 && server_.driveRequestCount() < backupDeletedUntil_ + each.traits.listingDelay);
    const int backupDeletionsAtStart = mainBackupDeletionsStarted_;
    auto deleting = engine.deletion().deleteCloudRecord(record, *each.model);
    co_await std::move(deleting);
    const bool told = !each.dead && engine.activity().status() == QStringLiteral("Item deleted from this Google Drive backup");
    // Told it is done, the user expects it to stay out of that dated backup.
    if (!ofMain && told)
        datedDeletions_[chosen->name].insert(record.id);
    // The whole backup was deleted meanwhile: its deletions file went with it, and a
    // computer that still holds the item may start a new backup with it. The item stays
    // undecided, as a claim of a round made while the backup went.
    if (ofMain && (backupGoingAtStart || deletingMainBackup_ > 0 || mainBackupDeletionsStarted_ != backupDeletionsAtStart)) {
        --each.composites;
        co_return;
    }
    if (ofMain && !told) {
        // Cut short: its deletion may still reach Drive (an upload it sent may land).
        auto fate = fates_.find(record.id);
        if (fate != fates_.end())
            fate->second.ambiguous = true;
    }
    if (ofMain && told) {
        ItemFate& fate = fates_[record.id];
        if (fate.text.isEmpty()) {
            fate.text = record.preview;
            fate.createdAt = record.createdAt;
        }
        fate.changedAtStep = stepNumber_;
        fate.alive = false;
        fate.ambiguous = false;
        fate.deletedBy.insert(index);
        fate.lastBy = index;
        if (!driveContent().tombstones.contains(record.id))
            violation(QStringLiteral("step %1: %2 says the item %3 was deleted from the backup, but Drive has no tombstone for it")
                          .arg(stepNumber_)
                          .arg(name(index), record.preview));
        else
            fate.deletionConfirmed = true;
    }
    --each.composites;
}

QCoro::Task<void> Simulation::restoreFrom(int index, SimulationStep step)
{
    Computer& each = computer(index);
    ++each.composites;
    ClipboardGoogleDriveSync& engine = each.machine->engine();
    auto listing = engine.browser().refreshBackups();
    co_await std::move(listing);
    const std::optional<ClipboardDriveBackup> chosen =
        chosenBackup(engine.files().backups(), step.kind != Kind::restoreDated, step.choice);
    if (!chosen) {
        --each.composites;
        co_return;
    }
    auto opening = engine.browser().openBackup(*chosen);
    co_await std::move(opening);
    const auto& shown = engine.browser().selectedBackup();
    std::vector<CloudClipboardRecord> records = engine.browser().previewRecords();
    if (!shown || shown->id != chosen->id || records.empty()) {
        --each.composites;
        co_return;
    }
    if (step.count == 1) {
        const CloudClipboardRecord one = records.at(static_cast<std::size_t>(step.choice) % records.size());
        records = {one};
    }
    const QSet<QUuid> before = idsOf(*each.model);
    const QSet<QUuid> tombstones = driveTombstones();
    each.restoring = true;
    auto restoring = engine.browser().restoreRecords(records, *each.model);
    co_await std::move(restoring);
    each.restoring = false;
    for (const CloudClipboardRecord& record : records) {
        for (const ClipboardRecord& item : each.model->items()) {
            if (item.preview != record.preview || before.contains(item.id))
                continue;
            auto fate = fates_.find(item.id);
            if (item.id != record.id && (fate == fates_.end() || fate->second.alive)) {
                // Brought back under an identifier of its own.
                ItemFate restored{record.preview, index, true, false, {}, index, false};
                restored.createdAt = item.createdAt;
                restored.changedAtStep = stepNumber_;
                fates_[item.id] = restored;
                continue;
            }
            // The same record restored earlier on another computer comes back under the
            // same identifier: that computer's deletion of it, not on Drive yet, may win.
            if (fate == fates_.end() || fate->second.alive)
                continue;
            QSet<int> others = fate->second.deletedBy;
            others.remove(index);
            fate->second.lastBy = index;
            fate->second.changedAtStep = stepNumber_;
            fate->second.deletionConfirmed = false;
            if (tombstones.contains(item.id) || others.isEmpty()) {
                fate->second.alive = true;
                fate->second.ambiguous = false;
                fate->second.deletedBy.clear();
            } else {
                fate->second.ambiguous = true;
            }
        }
    }
    --each.composites;
}

// A small picture of its own colour for each copy.
QByteArray pictureBytes(int number)
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(static_cast<QRgb>(0x103070u * static_cast<unsigned>(number) + 0x204060u)));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// What a computer's user does (rather than Drive, the clock or the simulation).
bool isUserAction(Kind kind)
{
    switch (kind) {
    case Kind::copy:
    case Kind::copyMany:
    case Kind::edit:
    case Kind::remove:
    case Kind::pin:
    case Kind::clear:
    case Kind::sync:
    case Kind::saveDatedBackup:
    case Kind::restoreLatest:
    case Kind::restoreDated:
    case Kind::deleteMainBackup:
    case Kind::deleteDatedBackup:
    case Kind::deleteItemOfMainBackup:
    case Kind::deleteItemOfDatedBackup:
    case Kind::toggleAutomaticSync:
    case Kind::togglePinnedOnly:
    case Kind::toggleExpiry:
        return true;
    default:
        return false;
    }
}

void Simulation::perform(const SimulationStep& step)
{
    performStep(step);
    // A computer's automatic round, waiting since the saves of its user's action, starts
    // while the action goes on.
    if (!isUserAction(step.kind) || step.machine >= static_cast<int>(computers_.size()))
        return;
    Computer& each = computer(step.machine);
    if (each.fireAutomaticRoundAfterNextAction && !each.retired && !each.dead && each.model) {
        each.fireAutomaticRoundAfterNextAction = false;
        fireAutomaticRound(step.machine);
    }
}

void Simulation::fireAutomaticRound(int index)
{
    ClipboardDriveSyncRound& round = computer(index).machine->engine().round();
    if (!round.hasScheduledSync())
        return;
    for (QTimer* timer : round.findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
        if (timer->isActive())
            timer->start(0);
}

void Simulation::performStep(const SimulationStep& step)
{
    if (step.kind == Kind::join) {
        if (step.machine == static_cast<int>(computers_.size()))
            addComputer();
        return;
    }
    if (step.kind == Kind::freshRestore) {
        if (schedule_.draws(Draw::ownViews))
            laggingFreshRestore(step);
        if (freshRestore(QStringLiteral("after step %1").arg(stepNumber_))) {
            judgeDatedDeletions(*fresh_, QStringLiteral("the fresh computer after step %1").arg(stepNumber_));
            fresh_->kill();
            fresh_.reset();
        }
        return;
    }
    if (step.kind == Kind::timePasses) {
        // Every clock moves on; a computer that deletes old items sweeps within the hour
        // (when the step ends).
        clock_ = clock_.addingSeconds(86400.0 * step.count);
        setClocks();
        return;
    }
    if (step.kind == Kind::emptyTrash) {
        server_.emptyTrash();
        return;
    }
    if (step.kind == Kind::commitAbandoned) {
        if (const auto abandoned = server_.abandonedChanges(); !abandoned.isEmpty())
            server_.commitAbandonedChange(step.choice % abandoned.size());
        return;
    }
    const bool ofDrive = step.kind == Kind::answerOldest || step.kind == Kind::answerAnyHeld
        || step.kind == Kind::placeUnreadableItemFile || step.kind == Kind::placeUnreadableFile;
    if (!ofDrive && (step.machine >= static_cast<int>(computers_.size()) || computer(step.machine).retired))
        return; // a computer never used again does nothing
    if (!ofDrive) {
        wake(step.machine);
    } else if (const auto held = server_.heldRequests(); !held.isEmpty()) {
        // The computer whose request is answered goes on.
        const int answered = computerOf(held.at(step.kind == Kind::answerAnyHeld ? step.choice % held.size() : 0));
        if (answered >= 0)
            wake(answered);
    }
    Computer& each = computer(std::min(step.machine, static_cast<int>(computers_.size()) - 1));
    ClipboardModel& model = *each.model;
    ClipboardGoogleDriveSync& engine = each.machine->engine();
    const std::vector<ClipboardRecord> items = model.items();
    const auto pick = [&]() -> std::optional<ClipboardRecord> {
        if (items.empty())
            return std::nullopt;
        return items.at(static_cast<std::size_t>(step.choice) % items.size());
    };
    const auto fault = [&](Interception::Kind kind, int status, const QByteArray& body) {
        Interception interception;
        interception.kind = kind;
        interception.status = status;
        interception.body = body;
        each.nextFault = interception;
    };
    // The item the user's copy added (a copy of the top item's text adds none).
    QSet<QUuid> heldBefore = idsOf(model);
    const auto made = [&](const QString& text) {
        for (const ClipboardRecord& item : model.items())
            if (item.preview == text && !heldBefore.contains(item.id)) {
                ItemFate fate{text, step.machine, true, false, {}, step.machine, false};
                fate.createdAt = item.createdAt;
                fate.changedAtStep = stepNumber_;
                fates_[item.id] = fate;
                heldBefore.insert(item.id);
            }
    };
    const auto deleted = [&](const ClipboardRecord& item) {
        auto& fate = fates_[item.id];
        fate.text = item.preview;
        fate.ambiguousBeforeDeletion = fate.ambiguous;
        fate.alive = false;
        fate.ambiguous = false;
        fate.deletedBy.insert(step.machine);
        fate.lastBy = step.machine;
        fate.deletionConfirmed = false;
        fate.changedAtStep = stepNumber_;
    };
    switch (step.kind) {
    case Kind::copy: {
        clock_ = clock_.addingSeconds(1);
        setClocks();
        // The same text on several computers is kept under each one's own identifier.
        const QString text = step.count > 0 ? QStringLiteral("shared text %1").arg(step.count)
                                            : QStringLiteral("%1-%2").arg(name(step.machine)).arg(++copies_);
        addText(model, text);
        made(text);
        break;
    }
    case Kind::copyMany:
        for (int copy = 0; copy < step.count; ++copy) {
            clock_ = clock_.addingSeconds(1);
            setClocks();
            const int number = ++copies_;
            if (number % 5 == 0) {
                const QString text = QStringLiteral("%1-%2 picture").arg(name(step.machine)).arg(number);
                model.add(ClipboardKind::image, text, pictureBytes(number), QStringLiteral("png"));
                made(text);
            } else {
                const QString text = QStringLiteral("%1-%2").arg(name(step.machine)).arg(number);
                addText(model, text);
                made(text);
            }
        }
        break;
    case Kind::edit:
        if (const auto item = pick(); item && item->kind == ClipboardKind::text) {
            clock_ = clock_.addingSeconds(1);
            setClocks();
            const QString text = QStringLiteral("%1 edited on %2-%3").arg(item->preview.text(), name(step.machine)).arg(++copies_);
            model.saveEditedText(text);
            made(text);
        }
        break;
    case Kind::remove:
        if (step.count > 0) {
            for (const ClipboardRecord& item : items)
                if (item.preview == QStringLiteral("shared text %1").arg(step.count)) {
                    model.remove(item);
                    deleted(item);
                    break;
                }
        } else if (const auto item = pick()) {
            model.remove(*item);
            deleted(*item);
        }
        break;
    case Kind::pin:
        if (const auto item = pick())
            model.togglePin(*item);
        break;
    case Kind::clear: {
        model.clearAll();
        const QSet<QUuid> kept = idsOf(model);
        for (const ClipboardRecord& item : items)
            if (!kept.contains(item.id))
                deleted(item);
        break;
    }
    case Kind::sync:
        (void)engine.round().syncNow(model);
        break;
    case Kind::saveDatedBackup:
        (void)engine.browser().saveSnapshot(model);
        break;
    case Kind::restoreLatest:
    case Kind::restoreDated:
        (void)restoreFrom(step.machine, step);
        break;
    case Kind::deleteMainBackup:
    case Kind::deleteDatedBackup:
    case Kind::deleteItemOfMainBackup:
    case Kind::deleteItemOfDatedBackup:
        (void)deleteFromBackup(step.machine, step);
        break;
    case Kind::disconnect:
        engine.connection().disconnect();
        break;
    case Kind::signIn:
        if (!engine.connection().isConnected())
            engine.connection().connectAccount(&model);
        break;
    case Kind::retire:
        retire(step.machine);
        break;
    case Kind::killAndRestart:
        killAndRestart(step.machine);
        break;
    // As the settings' switches do: turning automatic sync on, or changing what the backup
    // takes, asks the engine for a round (which judges the status's claim first).
    case Kind::toggleAutomaticSync: {
        const bool on = !Settings::read(each.machine->engineDefaults(), Settings::autoSync);
        each.machine->engineDefaults().setBool(QStringLiteral("clipboard.autoSync"), on);
        if (on)
            engine.round().scheduleSync(model);
        break;
    }
    case Kind::togglePinnedOnly:
        each.machine->engineDefaults().setBool(QStringLiteral("clipboard.cloudPinnedOnly"),
                                               !Settings::read(each.machine->engineDefaults(), Settings::cloudPinnedOnly));
        engine.round().scheduleSync(model);
        break;
    case Kind::endToken:
        server_.revokeAccessToken(QStringLiteral("access-") + name(step.machine));
        if (step.count == 1)
            server_.refuseNextRefresh(QStringLiteral("refresh-") + name(step.machine));
        break;
    case Kind::failWithQuota: {
        Interception quota;
        quota.kind = Interception::Kind::fail;
        quota.status = 403;
        quota.body = QByteArrayLiteral("{\"error\":{\"code\":403,\"message\":\"The user's Drive storage quota has been exceeded.\","
                                       "\"errors\":[{\"domain\":\"usageLimits\",\"reason\":\"storageQuotaExceeded\"}]}}");
        each.nextUploadFault = quota;
        break;
    }
    case Kind::hold:
        each.holds += step.count;
        break;
    case Kind::toggleExpiry:
        each.expires = !each.expires;
        each.machine->expiresAfter30Days = each.expires;
        // Switched on, it sweeps at once.
        UserDefaults::standard().setBool(Settings::deleteAfter30Days.name, each.expires);
        break;
    case Kind::automaticRoundFires:
        if (step.count == 0)
            fireAutomaticRound(step.machine);
        else
            each.fireAutomaticRoundAfterNextAction = true;
        break;
    case Kind::killAtWrite: {
        const std::lock_guard lock(trapMutex_);
        each.writesBeforeKill = step.count;
        each.driveWriteLandsFirst = step.choice % 2 == 1;
        break;
    }
    case Kind::failWithTooManyRequests:
        fault(Interception::Kind::fail, 429,
              QByteArrayLiteral("{\"error\":{\"code\":429,\"message\":\"Too Many Requests\",\"status\":\"RESOURCE_EXHAUSTED\"}}"));
        break;
    case Kind::damageDeletionsRead:
        each.damageNextDeletionsRead = true;
        break;
    case Kind::slowUploads:
        each.slowUploads += step.count;
        break;
    case Kind::answerOldest:
        if (!server_.heldRequests().isEmpty())
            server_.releaseHeldAnswer(0);
        break;
    case Kind::answerAnyHeld:
        if (const auto held = server_.heldRequests(); !held.isEmpty())
            server_.releaseHeldAnswer(step.choice % held.size());
        break;
    case Kind::failWithServerError:
        fault(Interception::Kind::fail, 500,
              QByteArrayLiteral("{\"error\":{\"code\":500,\"message\":\"Backend Error\",\"errors\":[{\"reason\":\"backendError\"}]}}"));
        break;
    case Kind::failWithRateLimit:
        fault(Interception::Kind::fail, 403,
              QByteArrayLiteral("{\"error\":{\"code\":403,\"message\":\"Rate Limit Exceeded\",\"errors\":[{\"reason\":\"rateLimitExceeded\"}]}}"));
        break;
    case Kind::cutBeforeWork:
        fault(Interception::Kind::cutBeforeWork, 0, {});
        break;
    case Kind::cutAfterWork:
        fault(Interception::Kind::cutAfterWork, 0, {});
        break;
    case Kind::placeUnreadableItemFile: {
        const QString fileName = simulationItemPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
            + QStringLiteral(".json");
        const QByteArray content = step.choice % 2 == 0
            ? QByteArrayLiteral("{\"version\":1,\"records\":[{\"id\":")
            : QByteArrayLiteral("{\"version\":2,\"records\":[],\"deletedIDs\":[]}");
        server_.addFile(fileName, deltaMarker, content);
        unreadableFiles_.append(fileName);
        break;
    }
    case Kind::placeUnreadableFile: {
        const QByteArray content = step.choice % 2 == 0
            ? QByteArrayLiteral("{\"version\":1,\"records\":[{\"id\":")
            : QByteArrayLiteral("{\"version\":2,\"records\":[],\"deletedIDs\":[]}");
        if (step.count == 1)
            server_.addFile(mainName, {}, content);
        else
            server_.addFile(deletionsName, deltaMarker, content);
        unreadableFiles_.append(step.count == 1 ? mainName : deletionsName);
        break;
    }
    case Kind::join:
    case Kind::freshRestore:
    case Kind::emptyTrash:
    case Kind::commitAbandoned:
    case Kind::timePasses:
        break;
    }
}

bool Simulation::stopFaultsAndSettle()
{
    faultsOn_ = false;
    for (int index = 0; index < static_cast<int>(computers_.size()); ++index) {
        Computer& each = computer(index);
        each.holds = 0;
        each.nextFault.reset();
        each.nextUploadFault.reset();
        each.slowUploads = 0;
        each.damageNextDeletionsRead = false;
        each.fireAutomaticRoundAfterNextAction = false;
        const std::lock_guard lock(trapMutex_);
        each.writesBeforeKill = -1;
        server_.setListingDelay(QStringLiteral("access-") + name(index), 0);
    }
    while (!server_.heldRequests().isEmpty() || !server_.abandonedChanges().isEmpty()) {
        if (const auto held = server_.heldRequests(); !held.isEmpty()) {
            if (const int answered = computerOf(held.first()); answered >= 0)
                wake(answered);
            server_.releaseHeldAnswer(0);
        } else {
            server_.commitAbandonedChange(0);
        }
        if (!rest() || !runDueSweeps())
            return false;
    }
    server_.setListingLag({});
    server_.catchUpListings();
    confirmSignIns();
    // Computers left disconnected sign in again; every item is backed up again.
    for (int index = 0; index < static_cast<int>(computers_.size()); ++index) {
        Computer& each = computer(index);
        if (each.retired)
            continue;
        wake(index);
        each.machine->engineDefaults().setBool(QStringLiteral("clipboard.cloudPinnedOnly"), false);
        if (!each.machine->engine().connection().isConnected()) {
            each.machine->engine().connection().connectAccount(each.model);
            if (!rest())
                return false;
            confirmSignIns();
        }
        if (!each.machine->engine().connection().isConnected())
            violation(QStringLiteral("%1 could not sign in again once the faults stopped: %2")
                          .arg(name(index), each.machine->engine().activity().status()));
    }
    for (auto& each : computers_)
        if (each->composites > 0)
            violation(QStringLiteral("a restore on a computer never ended"));

    // Rounds until a whole pass changes nothing, on Drive or in any history.
    const auto state = [this] {
        QStringList parts;
        for (const auto& file : server_.liveFiles())
            parts.append(file.id + QLatin1Char(':') + QString::number(file.version));
        for (auto& each : computers_) {
            if (each->retired)
                continue;
            QStringList ids;
            for (const QUuid& id : idsOf(*each->model))
                ids.append(id.toString());
            ids.sort();
            parts.append(ids.join(QLatin1Char(',')));
        }
        return parts.join(QLatin1Char('|'));
    };
    QString before = state();
    for (int pass = 0; pass < mostSettlingPasses; ++pass) {
        for (int index = 0; index < static_cast<int>(computers_.size()); ++index) {
            Computer& each = computer(index);
            if (each.retired)
                continue;
            wake(index);
            (void)each.machine->engine().round().syncNow(*each.model);
            if (!rest() || !runDueSweeps())
                return false;
            judgeVanished();
            judgeDeletionsOnDrive();
            forgetWhatOnlyRetentionKept();
        }
        const QString after = state();
        if (after == before)
            return true;
        before = after;
    }
    violation(QStringLiteral("the rounds did not settle: each pass of %1 rounds still changed something").arg(mostSettlingPasses));
    return true;
}

// Once the faults stopped, a round does all its work; it may only name the item files no
// version can read (each computer names them once).
bool Simulation::settledStatus(const QString& status) const
{
    if (claimsSuccess(status))
        return true;
    const QString marker = QStringLiteral(" backed-up items could not be loaded: ");
    const qsizetype at = status.indexOf(marker);
    if (at < 0 || !claimsSuccess(status.left(status.lastIndexOf(QStringLiteral(" · "), at))))
        return false;
    const QStringList names = status.mid(at + marker.size()).split(QStringLiteral(", "));
    for (const QString& each : names)
        if (!unreadableFiles_.contains(each) && !(each == QStringLiteral("…") && unreadableFiles_.size() > 3))
            return false;
    return true;
}

void Simulation::checkPromises()
{
    // Item files stay bounded once the rounds settle (the unreadable ones stay on Drive).
    int itemFiles = 0;
    for (const auto& file : server_.liveFiles())
        if (file.name.startsWith(simulationItemPrefix) && !unreadableFiles_.contains(file.name))
            ++itemFiles;
    if (itemFiles > schedule_.foldThreshold + static_cast<int>(computers_.size()))
        violation(QStringLiteral("%1 item files stay on Drive, more than %2 (fold threshold) + %3 (computers)")
                      .arg(itemFiles)
                      .arg(schedule_.foldThreshold)
                      .arg(computers_.size()));

    // A fresh computer restores the backup.
    if (!freshRestore(QStringLiteral("at the end"))) {
        fresh_ = std::make_unique<SimulatedMachine>(server_, QStringLiteral("Fresh"), historyKeys_);
        fresh_->startEngine(automaticSyncDelay, schedule_.foldThreshold);
        fresh_->activate();
        violation(QStringLiteral("no main archive is on Drive once the rounds settled"));
    }
    ClipboardModel& restored = fresh_->model();
    const QString freshStatus = fresh_->engine().activity().status();
    judgeDatedDeletions(*fresh_, QStringLiteral("the fresh computer at the end"));

    struct Holder final {
        QString name;
        const ClipboardModel* model;
        QString status;
        Retention retention;
        int index = -1; // of the computer; the fresh one has none
    };
    std::vector<Holder> holders;
    for (int index = 0; index < static_cast<int>(computers_.size()); ++index)
        if (!computer(index).retired)
            holders.push_back(Holder{name(index), computer(index).model, computer(index).machine->engine().activity().status(),
                                     retentionOf(index), index});
    holders.push_back(Holder{QStringLiteral("the fresh computer"), &restored, freshStatus, Retention{false, clock_, itemLimit}});
    // Only what a computer made itself, and its retention never removed, reaches it while
    // nothing comes from Drive.
    const bool heldBack = unreadableDeletionsFileStands();
    QSet<QString> failingHolders;
    for (const Holder& holder : holders) {
        if (!settledStatus(holder.status))
            violation(QStringLiteral("%1's last round says \"%2\" once the faults stopped").arg(holder.name, holder.status));
        QSet<QString> texts;
        QSet<QUuid> ids;
        for (const ClipboardRecord& item : holder.model->items()) {
            texts.insert(item.preview);
            ids.insert(item.id);
        }
        const auto fail = [&](const QString& text) {
            violation(text);
            failingHolders.insert(holder.name);
        };
        for (const auto& [id, fate] : fates_) {
            if (fate.ambiguous)
                continue;
            if (fate.alive && !texts.contains(fate.text) && keeps(holder.retention, holder.model->items(), id, fate)
                && (!heldBack || (fate.madeBy == holder.index && !computer(holder.index).leftByRetention.contains(id))))
                fail(QStringLiteral("item %1 (made on %2) is missing on %3").arg(fate.text, name(fate.madeBy), holder.name));
            if (!fate.alive && ids.contains(id))
                fail(QStringLiteral("item %1 was deleted, yet %2 still has it").arg(fate.text, holder.name));
        }
        // Content deleted everywhere it was kept comes back nowhere.
        for (const QString& text : texts) {
            bool kept = false;
            bool known = false;
            for (const auto& [id, fate] : fates_)
                if (fate.text == text) {
                    known = true;
                    kept = kept || fate.alive || fate.ambiguous;
                }
            if (known && !kept)
                fail(QStringLiteral("item %1 was deleted, yet %2 still has it under another identifier").arg(text, holder.name));
        }
    }
    // Every computer and the fresh one agree, whichever side won where either could, on
    // what the retention of both keeps: a text one holds is missing on the other when the
    // item that holds it is one both retentions keep (the same text may stand for several
    // computers' items, of which one history's retention keeps fewer).
    const auto textsOf = [](const ClipboardModel& model) {
        QSet<QString> texts;
        for (const ClipboardRecord& item : model.items())
            texts.insert(item.preview);
        return texts;
    };
    const QSet<QString> firstTexts = textsOf(*holders.front().model);
    for (const Holder& holder : holders) {
        if (heldBack)
            break;
        const QSet<QString> texts = textsOf(*holder.model);
        const auto missingThere = [&](const Holder& here, const QSet<QString>& thereTexts) {
            QSet<QString> missing;
            for (const ClipboardRecord& item : here.model->items()) {
                if (thereTexts.contains(item.preview))
                    continue;
                const auto fate = fates_.find(item.id);
                if (fate == fates_.end()
                    || (keeps(holder.retention, holder.model->items(), item.id, fate->second)
                        && keeps(holders.front().retention, holders.front().model->items(), item.id, fate->second)))
                    missing.insert(item.preview);
            }
            return missing;
        };
        const QSet<QString> onlyHereSet = missingThere(holder, firstTexts);
        const QSet<QString> onlyThereSet = missingThere(holders.front(), texts);
        if (!onlyHereSet.isEmpty() || !onlyThereSet.isEmpty()) {
            QStringList onlyHere = QStringList(onlyHereSet.values());
            QStringList onlyThere = QStringList(onlyThereSet.values());
            onlyHere.sort();
            onlyThere.sort();
            violation(QStringLiteral("%1 and %2 disagree: only on %2: %3; only on %1: %4")
                          .arg(holders.front().name, holder.name, onlyHere.join(QStringLiteral(", ")),
                               onlyThere.join(QStringLiteral(", "))));
            failingHolders.insert(holder.name);
        }
    }
    for (const Holder& holder : holders)
        if (failingHolders.contains(holder.name) && settledStatus(holder.status))
            violation(QStringLiteral("%1 says \"%2\" while its history breaks the promises above").arg(holder.name, holder.status));
    for (const QString& problem : server_.problems())
        violation(QStringLiteral("a request was not what Drive accepts: %1").arg(problem));
}

SimulationOutcome Simulation::run()
{
    start();
    for (const SimulationStep& step : schedule_.steps) {
        ++stepNumber_;
        killedThisStep_.clear();
        perform(step);
        if (!rest()) {
            violation(QStringLiteral("the computers did not come to rest after step %1").arg(stepNumber_));
            return outcome_;
        }
        completeKills();
        if (!runDueSweeps()) {
            violation(QStringLiteral("the computers did not come to rest after the sweeps of step %1").arg(stepNumber_));
            return outcome_;
        }
        confirmSignIns();
        // A sign-in confirmed or a sweep run just now may have killed a computer: its
        // program is started again from its disk before anything is judged, as a dead
        // program's memory holds nothing its disk does not.
        completeKills();
        traceState();
        judgeStatuses();
        judgeVanished();
        judgeDeletionsOnDrive();
        forgetWhatOnlyRetentionKept();
        checkIdentifierListsOnDisk();
    }
    ++stepNumber_;
    if (!stopFaultsAndSettle()) {
        violation(QStringLiteral("the computers did not come to rest once the faults stopped"));
        return outcome_;
    }
    checkPromises();
    return outcome_;
}

} // namespace drive_simulation

namespace {

// What the engines log while one schedule runs goes with its outcome, not to the terminal.
QStringList* simulationLog = nullptr;

void keepSimulationLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (simulationLog)
        simulationLog->append(message);
}

} // namespace

SimulationOutcome runSimulation(const SimulationSchedule& schedule)
{
    // The computers' homes live in memory when the system offers it: every history save
    // is synced to disk, which would make the run wait on the disk most of its time.
    const QByteArray temporary = qgetenv("TMPDIR");
    std::optional<QTemporaryDir> inMemory;
    if (QFileInfo(QStringLiteral("/dev/shm")).isDir() && QFileInfo(QStringLiteral("/dev/shm")).isWritable()) {
        inMemory.emplace(QStringLiteral("/dev/shm/kelmar-drive-simulation-XXXXXX"));
        if (inMemory->isValid())
            qputenv("TMPDIR", QFile::encodeName(inMemory->path()));
    }
    QStringList log;
    simulationLog = &log;
    const QtMessageHandler previous = qInstallMessageHandler(keepSimulationLog);
    SimulationOutcome outcome;
    {
        drive_simulation::Simulation simulation(schedule);
        outcome = simulation.run();
    }
    qInstallMessageHandler(previous);
    simulationLog = nullptr;
    if (temporary.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", temporary);
    outcome.log = std::move(log);
    return outcome;
}

} // namespace kelmar::testing
