#include "history/clipboard_model.h"

#include "history/clipboard_capture.h"
#include "history/clipboard_history_backup.h"
#include "platform/log_categories.h"
#include "platform/message_format.h"
#include "platform/pasteboard.h"
#include "platform/paths.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"
#include "platform/uuid_text.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <sys/stat.h>

namespace kelmar {
namespace {

// Before any capture or sweep: the first sweep check always finds an hour passed.
constexpr Timestamp distantPast{-63114076800.0};

} // namespace

ClipboardModel::ClipboardModel(QObject* parent) : ClipboardModel(Clock(&Timestamp::now), parent) {}

ClipboardModel::ClipboardModel(Clock clock, QObject* parent)
    : QObject(parent), clock_(std::move(clock)), pasteboard_(Pasteboard::general())
{
    UserDefaults& defaults = UserDefaults::standard();

    message_ = KELMAR_MESSAGE("Clipboard monitoring is off");

    // The limit in force is always within the range the settings offer, even when
    // the stored value was written by hand.
    maximumItems_ = static_cast<int>(Settings::read(defaults, Settings::maximumItems));

    storageError_.reset();
    storageIsReady_ = true;
    sortOrder_ = Settings::read(defaults, Settings::sortOrder);

    deletedRecordIDs_ = storedTombstones();
    lastExpirationSweep_ = distantPast;
    ownSettings_ = std::make_shared<UserDefaults>(UserDefaults::standardFilePath(), UserDefaults::OutsideWrites::seenOnRead);
    writer_ = std::make_shared<ClipboardHistoryWriter>(
        payloadDeleter_,
        [this] { QMetaObject::invokeMethod(this, &ClipboardModel::takeSaveOutcomes, Qt::QueuedConnection); },
        [settings = ownSettings_](const ClipboardHistoryWriter::Identifiers& lists,
                                  const std::optional<ClipboardHistoryWriter::Identifiers>& stored) {
            storeIdentifierLists(*settings, lists, stored);
        });
    // What a failed first save puts back (the load tells the writer again).
    writer_->knowStoredIdentifiers(
        {Settings::readStringList(defaults, Settings::pinnedItemIDs).value_or(QStringList()), deletedRecordIDs_});
    // Whatever is handed over is on disk before the program ends, and the key is gone; but
    // the end waits no longer than its last try may (a write held by a keyring prompt keeps
    // what it holds, and its key, until the process is gone).
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [this] {
            const auto deadline = std::chrono::steady_clock::now() + lastSaveTry;
            (void)waitForSaves(deadline);
            writer_->wipeKey(deadline);
        });
    expiryTimer_ = new QTimer(this);
    expiryTimer_->setObjectName(QStringLiteral("clipboard-expiry-timer"));
    expiryTimer_->setSingleShot(true);
    expiryTimer_->setTimerType(Qt::PreciseTimer);
    connect(expiryTimer_, &QTimer::timeout, this, &ClipboardModel::removeExpiredItems);
    // Any change of the items may move the next expiry.
    connect(this, &ClipboardModel::itemsChanged, this, &ClipboardModel::scheduleExpiry);
    // The first search of a long history would fold every preview in one keystroke.
    searchWarmer_ = new ClipboardIdleWarmer(
        [this]() -> const std::vector<ClipboardRecord>& { return items_; },
        [this](const std::vector<ClipboardRecord>& items, std::size_t first, std::size_t budget) {
            return searchIndex_.warm(items, first, budget);
        },
        ClipboardSearchIndex::previewsPerWarmSlice, this);
    connect(this, &ClipboardModel::itemsChanged, searchWarmer_, &ClipboardIdleWarmer::start);

    backup_ = std::make_unique<ClipboardHistoryBackup>(*this);
    capture_ = std::make_unique<ClipboardCapture>(*this, pasteboard_, clock_);
    connect(&capture_->photoAccess(), &ClipboardPhotoAccess::statusMessage, this, &ClipboardModel::setMessage);
    connect(capture_.get(), &ClipboardCapture::statusMessage, this, &ClipboardModel::setMessage);
    followSettings();

    folder_ = historyFolder();
    indexPath_ = folder_ + QStringLiteral("/history.json");
    (void)createPrivateFolder(folder_);
    (void)::chmod(QFile::encodeName(folder_).constData(), 0700);

    openStoredHistory();
    searchWarmer_->start();
    // Told once: the damaged settings file is set aside at the first write (by this
    // program, or by another that wrote first).
    if (defaults.foundUnreadableFile() && !startupNotice_) {
        startupNotice_ = KELMAR_MESSAGE(
            "Your settings could not be read, so they were reset to their defaults. The damaged settings file was kept beside the new one.");
        defaults.noteUnreadableFileTold();
    }
    // Told once too; behind another notice it waits for the next start. Changes of saved
    // items that were lost leave them as they were before (a removed item is back).
    const qint64 lostCopies = Settings::read(defaults, Settings::copiesLostAtLastEnd);
    const qint64 lostChanges = Settings::read(defaults, Settings::changesLostAtLastEnd);
    if ((lostCopies > 0 || lostChanges > 0) && !startupNotice_) {
        startupNotice_ =
            lostChanges > 0
                ? englishMessage("When the app last ended, %lld changes to the history could not be saved and were lost, so the history is as it was before them.",
                                 lostCopies + lostChanges)
                : englishMessage("When the app last ended, %lld copies could not be saved and were lost.", lostCopies);
        Settings::remove(defaults, Settings::copiesLostAtLastEnd);
        Settings::remove(defaults, Settings::changesLostAtLastEnd);
    }
    if (startupNotice_)
        setMessage(*startupNotice_);
}

void ClipboardModel::openStoredHistory()
{
    load();
    if (storageIsReady_)
        removeExpiredItems();
    capture_->updateScreenshotWatcher();
    const UserDefaults& defaults = UserDefaults::standard();
    if (Settings::read(defaults, Settings::onboardingCompleted) && acceptsCopies()) {
        capture_->photoAccess().restoreIPhonePhotoAccess();
        if (Settings::read(defaults, Settings::monitorAtLaunch))
            startMonitoring();
    }
}

ClipboardModel::~ClipboardModel()
{
    // The writer finishes what it was handed and tells no one any more.
    writer_->waitUntilIdle();
    writer_.reset();
}

QString ClipboardModel::historyFolder()
{
    return applicationSupportDirectory() + QStringLiteral("/%1/Clipboard").arg(QLatin1String(applicationDomain));
}

void ClipboardModel::setItems(std::vector<ClipboardRecord> items)
{
    items_ = std::move(items);
    Q_EMIT itemsChanged();
}

void ClipboardModel::setMessage(const QString& message)
{
    message_ = message;
    Q_EMIT messageChanged();
}

void ClipboardModel::setSearch(const QString& search)
{
    search_ = search;
    Q_EMIT searchChanged();
}

void ClipboardModel::followSettings()
{
    UserDefaults& defaults = UserDefaults::standard();
    Settings::onChange(defaults, Settings::maximumItems, this, [this](qint64 limit) {
        if (limit == maximumItems_)
            return;
        maximumItems_ = static_cast<int>(limit);
        trimToLimit();
        // Not counted as lost if the program ends first: the next start trims to the limit again.
        (void)saveChange(false);
        Q_EMIT itemsChanged();
    });
    // Switching the expiry on sweeps expired items at once.
    Settings::onChange(defaults, Settings::deleteAfter30Days, this, [this](bool on) {
        if (on)
            removeExpiredItems();
        scheduleExpiry();
    });
    Settings::onChange(defaults, Settings::automaticallyCopiesScreenshots, this, [this] { capture_->updateScreenshotWatcher(); });
    Settings::onChange(defaults, Settings::sortOrder, this, [this](const QString& order) {
        sortOrder_ = order;
        sortItems();
        trimToLimit();
        save();
        Q_EMIT itemsChanged();
    });
}

QString ClipboardModel::storageErrorText(const QString& errorDescription)
{
    return englishMessage(
        "Clipboard history could not be safely unlocked or saved. Existing files were left in place. %@",
        errorDescription);
}

void ClipboardModel::setStorageFailure(const QString& errorDescription)
{
    storageIsReady_ = false;
    historyWaitsForKey_ = false;
    // Files of removed items stay: the index on disk may still name them.
    pendingPayloadDeletions_.clear();
    storageError_ = storageErrorText(errorDescription);
    qCCritical(lcHistory).noquote() << "The clipboard history storage stopped:" << errorDescription;
    Q_EMIT storageErrorChanged();
    stopMonitoring();
    // With the storage locked this only stops and drops the watcher.
    capture_->updateScreenshotWatcher();
}

} // namespace kelmar

#include "moc_clipboard_model.cpp"
