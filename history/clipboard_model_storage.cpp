// Loading, saving, adding, sorting and trimming the history.
#include "history/clipboard_model.h"
#include "history/clipboard_capture.h"
#include "history/clipboard_payload_name.h"

#include "history/clipboard_secure_storage.h"
#include "history/clipboard_sync_scheduler.h"
#include "platform/log_categories.h"
#include "platform/directory_listing.h"
#include "platform/durable_file.h"
#include "platform/keychain.h"
#include "platform/message_format.h"
#include "platform/unique_fd.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"
#include "platform/uuid_text.h"

#include <QCollator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QTimer>
#include <QDebug>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmar {
namespace {

const QString saveFailedMessage =
    KELMAR_MESSAGE("Could not securely save this clipboard item. Existing history was left in place.");
const QString diskFullMessage = KELMAR_MESSAGE(
    "The disk is full, so the latest copies are not saved yet. They are kept until the app quits and saved as soon as there is room.");
const QString keyUnavailableMessage = KELMAR_MESSAGE(
    "The keyring is locked or not running, so the latest copies are not saved yet. They are kept until the app quits and saved as soon as the keyring is available.");
// The same while changes of saved items wait (removals, clears, pins; copies with them).
const QString changesDiskFullMessage = KELMAR_MESSAGE(
    "The disk is full, so the latest changes to the history are not saved yet. They are kept until the app quits and saved as soon as there is room.");
const QString changesKeyUnavailableMessage = KELMAR_MESSAGE(
    "The keyring is locked or not running, so the latest changes to the history are not saved yet. They are kept until the app quits and saved as soon as the keyring is available.");

// How long a save that found the disk full waits before it tries again; room takes the
// user a while to make.
constexpr int diskFullRetryMilliseconds = 30 * 1000;
// How long a save that failed for another cause (no file descriptors left for a moment,
// say) waits before it tries again.
constexpr int writeFailedRetryMilliseconds = 5 * 1000;

// Whether a file name ends in the payload extension of a kind this store writes ("txt",
// "rtf", "png"), in any case (the text after the last dot, as a file's suffix is read).
bool isPayloadExtension(QStringView fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QStringView extension = fileName.sliced(dot + 1);
    for (const ClipboardKind kind : allClipboardKinds)
        if (isCapturedKind(kind) && extension.compare(QLatin1String(kindTraits(kind).extension), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Gives a history file, named inside the open folder, mode 0600; a link is left alone,
// so nothing outside the folder changes. A failure is harmless: the content is sealed
// either way.
void makePrivate(int folder, const QByteArray& name)
{
    struct stat info {};
    if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
        (info.st_mode & 07777) != 0600)
        (void)::fchmodat(folder, name.constData(), 0600, 0);
}

// Opens a history file without changing anything on disk; what a locked store uses.
// As for a ready store, a file without the marker is damaged. Safe from any thread.
Expected<QByteArray, ClipboardSecureStorageError> peekHistoryFile(const QString& path)
{
    auto peeked = ClipboardSecureStorage::peek(path);
    if (!peeked)
        return unexpected(peeked.error());
    if (!peeked->isSealed)
        return unexpected(ClipboardSecureStorageError::damaged());
    return std::move(peeked->plaintext);
}

} // namespace

std::optional<QString> ClipboardModel::payloadPath(const ClipboardRecord& record) const
{
    if (!record.dataFile)
        return std::nullopt;
    const QString& name = *record.dataFile;
    // A single plain file name inside the history folder, nothing else: a name from
    // the index must never reach a file elsewhere or the index itself.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QChar(0)) ||
        name == QLatin1String(".") || name == QLatin1String("..") || !isPayloadExtension(name))
        return std::nullopt;
    return folder_ + QLatin1Char('/') + name;
}

ClipboardPayloadReader ClipboardModel::payloadReader() const
{
    // A payload handed to the writer and not yet on disk is read from there.
    const std::weak_ptr<ClipboardHistoryWriter> writer = writer_;
    const bool ready = storageIsReady_;
    return [writer, ready](const QString& path) -> Expected<QByteArray, ClipboardSecureStorageError> {
        if (const auto held = writer.lock())
            if (auto pending = held->pendingPayload(path))
                return std::move(*pending);
        return ready ? ClipboardSecureStorage::read(path) : peekHistoryFile(path);
    };
}

Expected<QByteArray, ClipboardSecureStorageError> ClipboardModel::openHistoryFile(const QString& path) const
{
    return payloadReader()(path);
}

void ClipboardModel::load()
{
    if (!QFileInfo::exists(indexPath_))
        return;
    // A locked keyring would prompt here and hold up the window: it is waited for instead.
    if (const int32_t readiness = ClipboardSecureStorage::keyReadiness(); isKeyringWait(readiness))
        return waitForKeyring(readiness);
    // One keychain lookup for the index and every payload file.
    const ClipboardSecureStorage::KeyScope keyScope;

    // First prove everything readable without changing a byte on disk; only then
    // seal files of the earlier plain layout in place. Only a plain index makes a history
    // of that layout; in a sealed one a file without the marker is damaged.
    QStringList plainFiles;
    auto index = ClipboardSecureStorage::peek(indexPath_);
    if (!index) {
        // An index that does not open while the payload files do is damaged, not locked.
        if (index.error().code == ClipboardSecureStorageError::Code::invalidCiphertext
            || index.error().code == ClipboardSecureStorageError::Code::damaged)
            return recoverFromDamagedIndex(index.error().description(), false, false);
        if (index.error().code == ClipboardSecureStorageError::Code::keychain &&
            isKeyringWait(index.error().keychainStatus))
            return waitForKeyring(index.error().keychainStatus);
        return setStorageFailure(index.error().description());
    }
    auto records = decodeHistoryIndex(index->plaintext);
    if (!records)
        return recoverFromDamagedIndex(records.error().description(), index->isSealed, !index->isSealed);

    // Payload files are read by name inside the open folder, which spares the kernel
    // walking the whole path once per file.
    const UniqueFd folder(::open(QFile::encodeName(folder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isValid())
        return setStorageFailure(FileError{FileError::Step::open, errno, folder_}.description());
    // The files the index names, by their keys, to find those it names nowhere.
    std::vector<ClipboardPayloadName> referenced;
    referenced.reserve(records->size());
    for (const ClipboardRecord& record : *records)
        if (record.dataFile)
            if (const auto name = ownPayloadName(*record.dataFile))
                referenced.push_back(*name);
    std::sort(referenced.begin(), referenced.end());
    QStringList orphans;
    std::vector<QByteArray> payloads; // of the earlier plain layout
    const auto listed = visitFolder(folder.get(), [&](QByteArrayView encodedName) {
        // Only files with the names this store gives are ever swept.
        if (const auto own = ownPayloadName(encodedName);
            own && !std::binary_search(referenced.begin(), referenced.end(), *own))
            orphans.append(folder_ + QLatin1Char('/') + QFile::decodeName(encodedName.toByteArray()));
        // A sealed index proves the key, and each payload is opened when it is first
        // needed (a damaged one is reported then), so a large history starts without
        // reading thousands of files. Only a history of the earlier plain layout is proved
        // readable whole before any of its files is sealed in place.
        if (!index->isSealed && isPayloadExtension(QFile::decodeName(encodedName.toByteArray())))
            payloads.push_back(encodedName.toByteArray());
    });
    if (!listed)
        return setStorageFailure(FileError{FileError::Step::read, listed.error(), folder_}.description());
    for (const QByteArray& encodedName : payloads) {
        const QString path = folder_ + QLatin1Char('/') + QFile::decodeName(encodedName);
        auto content = ClipboardSecureStorage::readFileBytes(folder.get(), encodedName, path);
        if (!content)
            return setStorageFailure(content.error().description());
        auto payload = ClipboardSecureStorage::peekContent(std::move(*content));
        if (!payload)
            return setStorageFailure(payload.error().description());
        if (!payload->isSealed)
            plainFiles.append(path);
    }

    // The index last: while it is plain the history is still of the earlier layout, so a
    // move cut short goes on at the next start.
    if (!index->isSealed)
        plainFiles.append(indexPath_);
    for (const QString& path : plainFiles) {
        auto sealed = ClipboardSecureStorage::readEarlierLayout(path);
        if (!sealed)
            return setStorageFailure(sealed.error().description());
    }
    // The files of the earlier layout, sealed just now, and the index become 0600 here;
    // a sealed payload does when it is first read, as every read of a history file
    // does, so a large history starts without a look at each of thousands of files.
    for (const QByteArray& name : payloads)
        makePrivate(folder.get(), name);
    makePrivate(folder.get(), QFile::encodeName(QFileInfo(indexPath_).fileName()));

    // Records become pinned by the exact (canonical) texts of the pinned list.
    std::set<QUuid> pinnedIDs;
    for (const QString& text : Settings::readStringList(UserDefaults::standard(), Settings::pinnedItemIDs).value_or(QStringList()))
        if (const auto id = parseUuidText(text); id && uuidText(*id) == text)
            pinnedIDs.insert(*id);
    for (ClipboardRecord& record : *records)
        if (!record.isPinned && pinnedIDs.count(record.id))
            record.isPinned = true;

    takeInLoadedHistory(std::move(records.value()));

    // Payload files the index on disk names nowhere are left over from deletions still
    // queued when the program last ended, or from an item whose save never happened.
    // Nothing can name them any more: the worker removes them. (The files of items just
    // trimmed are still named on disk; they go after the next save, as always.)
    if (storageIsReady_)
        payloadDeleter_->deleteFiles(orphans);
}

void ClipboardModel::takeInLoadedHistory(std::vector<ClipboardRecord> loaded)
{
    // Before it opened, the history held only the copies made meanwhile, none saved yet.
    std::erase_if(items_, [this](const ClipboardRecord& item) { return unsavedItems_.count(item.id) == 0; });
    const bool madeMeanwhile = !items_.empty();
    // Without such copies nothing is left to save.
    if (!madeMeanwhile && std::exchange(saveWait_, SaveWait::none) != SaveWait::none)
        Q_EMIT unsavedItemsChanged();
    std::erase_if(unsavedItems_, [this](const auto& item) {
        return std::none_of(items_.begin(), items_.end(), [&](const ClipboardRecord& shown) { return shown.id == item.first; });
    });
    // A deletion's tombstone is stored before the index without its item: a program ended
    // between the two left the item with its tombstone, and the deletion is finished here.
    bool finishesDeletions = false;
    for (const ClipboardRecord& record : loaded)
        if (deletedRecordIDs_.count(record.id)) {
            deletePayloadLater(record);
            finishesDeletions = true;
        }
    std::erase_if(loaded, [this](const ClipboardRecord& record) { return deletedRecordIDs_.count(record.id) > 0; });
    loaded.insert(loaded.end(), std::make_move_iterator(items_.begin()), std::make_move_iterator(items_.end()));
    items_ = std::move(loaded);
    sortItems();
    trimToLimit();
    // Notes the items as they are shown, in their order, so that the first copy finds
    // them in it.
    forgetRemovedItems();
    savePinnedIDs();
    searchWarmer_->start();
    writer_->knowStoredIdentifiers({pinnedIDTexts(items_), storedTombstones()});
    Q_EMIT itemsChanged();
    if ((madeMeanwhile || finishesDeletions) && storageIsReady_)
        requestSave();
}

void ClipboardModel::requestSave()
{
    forgetRemovedItems();
    if (!storageIsReady_)
        return;
    QStringList deletions = std::exchange(pendingPayloadDeletions_, {});
    ClipboardHistoryWriter::Identifiers identifiers = identifiersOf(items_, deletedRecordIDs_);
    // While the disk is full the files of removed items go first, for the room they free.
    if (saveWait_ == SaveWait::diskFull)
        writer_->saveIndex(items_, indexPath_, {}, ++lastSaveTicket_, std::move(deletions), std::move(identifiers));
    else
        writer_->saveIndex(items_, indexPath_, std::move(deletions), ++lastSaveTicket_, {}, std::move(identifiers));
}

bool ClipboardModel::save()
{
    if (!storageIsReady_)
        return false;
    requestSave();
    waitForSaves();
    return storageIsReady_;
}

bool ClipboardModel::saveChange(bool counted)
{
    if (!storageIsReady_) {
        // While the stored history waits for the keyring, only the copies made meanwhile are
        // shown: what changes them is saved with them once it opens (and with none left,
        // nothing is left to save).
        if (!historyWaitsForKey_ || notSavedCount() == 0)
            return historyWaitsForKey_;
        setMessage(keyUnavailableMessage);
        return false;
    }
    requestSave();
    const quint64 ticket = lastSaveTicket_;
    unsavedChanges_.push_back(UnsavedChange{ticket, counted});
    waitForSaves();
    return lastWrittenTicket_ >= ticket;
}

void ClipboardModel::waitForSaves()
{
    // Copies whose pictures are still being converted are taken first, to be saved too.
    if (capture_)
        capture_->finishImageConversions();
    writer_->waitUntilIdle();
    takeSaveOutcomes();
}

bool ClipboardModel::waitForSaves(std::chrono::steady_clock::time_point deadline)
{
    // A copy whose picture is still being read at the deadline is not taken in time: the
    // count says so (copiesNotTakenYet()).
    if (capture_)
        (void)capture_->finishImageConversions(deadline);
    const bool idle = writer_->waitUntilIdle(deadline);
    takeSaveOutcomes();
    if (!idle)
        noteStalledSave();
    return idle;
}

void ClipboardModel::noteStalledSave()
{
    // What the writer holds now may never reach the disk before the program ends: it is
    // not saved, for the cause the writer waits on.
    const bool forKey = writer_->isAwaitingKey();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(lastSaveTry).count();
    const QString cause = forKey ? QStringLiteral("the keyring did not answer within %1 s").arg(seconds)
                                 : QStringLiteral("writing them did not end within %1 s").arg(seconds);
    if (stalledSave_ != cause)
        qCWarning(lcHistory).noquote() << "The clipboard history's last save is still under way:" << cause;
    stalledSave_ = cause;
    if (saveWait_ == SaveWait::none) {
        saveWait_ = forKey ? SaveWait::keyUnavailable : SaveWait::writeFailed;
        Q_EMIT unsavedItemsChanged();
    }
}

bool ClipboardModel::isNotSaved(const QUuid& id) const
{
    return saveWait_ != SaveWait::none && unsavedItems_.count(id) > 0;
}

int ClipboardModel::notSavedCount() const
{
    if (saveWait_ == SaveWait::none)
        return 0;
    return static_cast<int>(std::count_if(items_.begin(), items_.end(),
                                          [this](const ClipboardRecord& item) { return unsavedItems_.count(item.id) > 0; }));
}

int ClipboardModel::notSavedChangeCount() const
{
    if (saveWait_ == SaveWait::none)
        return 0;
    return static_cast<int>(
        std::count_if(unsavedChanges_.begin(), unsavedChanges_.end(), [](const UnsavedChange& change) { return change.counted; }));
}

void ClipboardModel::beginEnd(EndClock::time_point requestedAt)
{
    if (!endDeadline_)
        endDeadline_ = requestedAt + lastSaveTry;
}

int ClipboardModel::copiesNotTakenYet() const
{
    return capture_ ? capture_->changesWaiting() : 0;
}

int ClipboardModel::saveBeforeQuit()
{
    return trySavingBy(endDeadline_.value_or(EndClock::now() + lastSaveTry));
}

int ClipboardModel::trySavingBy(std::chrono::steady_clock::time_point deadline)
{
    stalledSave_.reset();
    const auto notSaved = [this] { return notSavedCount() + notSavedChangeCount() + copiesNotTakenYet(); };
    // A copy still on its way to disk is counted once its write has ended: one that fails
    // then is no more saved than one that failed before. A write that does not end by the
    // deadline counts as failed, and so does a copy whose picture is still being read.
    if (!waitForSaves(deadline) || notSaved() == 0)
        return notSaved();
    if (historyWaitsForKey_) {
        // Asked here without waiting for the next check: the history opens (and its
        // copies are saved) if the keyring gives the key now.
        if (const auto readiness = keyReadinessBy(deadline);
            readiness && !isKeyringWait(*readiness) && keyringCheck_ && keyringCheck_->isActive())
            keyringAnswered(KeychainStatus::success);
    } else if (notSavedCount() + notSavedChangeCount() > 0) {
        requestSave();
    }
    (void)waitForSaves(deadline);
    return notSaved();
}

int ClipboardModel::saveBeforeEnding(bool userAcceptedTheLoss)
{
    beginEnd();
    if (trySavingBy(*endDeadline_) == 0)
        return 0;
    // Copies whose pictures were not read in time are never taken now: lost with the program.
    const int notTaken = copiesNotTakenYet();
    if (capture_)
        capture_->dropWaitingChanges();
    const int copies = notSavedCount() + notTaken;
    const int changes = notSavedChangeCount();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(lastSaveTry).count();
    const QString cause = stalledSave_                                ? *stalledSave_
                          : saveWait_ == SaveWait::diskFull           ? QStringLiteral("the disk is full")
                          : saveWait_ == SaveWait::keyUnavailable     ? QStringLiteral("the keyring is locked or not running")
                          : saveWait_ == SaveWait::writeFailed        ? QStringLiteral("writing them failed")
                                                                      : QStringLiteral("reading their pictures did not end within %1 s").arg(seconds);
    QStringList parts;
    if (copies > 0)
        parts.append(copies == 1 ? QStringLiteral("1 copy") : QStringLiteral("%1 copies").arg(copies));
    if (changes > 0)
        parts.append(changes == 1 ? QStringLiteral("1 change") : QStringLiteral("%1 changes").arg(changes));
    const QString what = parts.join(QStringLiteral(" and ")) + (changes > 0 ? QStringLiteral(" to the history") : QString());
    const bool one = copies + changes == 1;
    qCCritical(lcHistory).noquote().nospace()
        << what << (one ? " could not be saved and is lost" : " could not be saved and are lost")
        << " as the program ends: " << cause << (userAcceptedTheLoss ? " (the user chose to quit anyway)" : "");
    if (!userAcceptedTheLoss) {
        // Best effort: on a full disk even the settings file may not find room.
        UserDefaults& defaults = UserDefaults::standard();
        if (copies > 0)
            Settings::write(defaults, Settings::copiesLostAtLastEnd,
                            Settings::read(defaults, Settings::copiesLostAtLastEnd) + copies);
        if (changes > 0)
            Settings::write(defaults, Settings::changesLostAtLastEnd,
                            Settings::read(defaults, Settings::changesLostAtLastEnd) + changes);
        // Until the writer is closed, what it still finishes is saved after all (and taken
        // off this count again); a copy whose picture was dropped never is.
        EndLoss lost;
        if (saveWait_ != SaveWait::none) {
            for (const ClipboardRecord& item : items_)
                if (unsavedItems_.count(item.id) > 0)
                    lost.copies.insert(item.id);
            for (const UnsavedChange& change : unsavedChanges_)
                if (change.counted)
                    lost.changeTickets.push_back(change.ticket);
        }
        countedLostAtEnd_ = std::move(lost);
    }
    return copies + changes;
}

void ClipboardModel::finishEnd()
{
    beginEnd();
    const EndClock::time_point deadline = *endDeadline_;
    (void)waitForSaves(deadline);
    if (capture_)
        capture_->dropWaitingChanges();
    // From here on nothing reaches the disk: an index write under way settles first (within
    // the deadline), and what it saved is taken off the loss counted at the end.
    if (!writer_->close(deadline))
        qCWarning(lcHistory, "An index write of the clipboard history was still under way as the program ended");
    takeSaveOutcomes();
    writer_->wipeKey(deadline);
}

void ClipboardModel::noteSavedAfterTheEnd()
{
    if (!countedLostAtEnd_)
        return;
    EndLoss& lost = *countedLostAtEnd_;
    const auto copies = static_cast<qint64>(
        std::erase_if(lost.copies, [this](const QUuid& id) { return unsavedItems_.count(id) == 0; }));
    const auto changes = static_cast<qint64>(
        std::erase_if(lost.changeTickets, [this](quint64 ticket) { return ticket <= lastWrittenTicket_; }));
    if (copies == 0 && changes == 0)
        return;
    qCInfo(lcHistory).noquote().nospace() << copies << (copies == 1 ? " copy and " : " copies and ") << changes
                                          << (changes == 1 ? " change" : " changes")
                                          << " counted as lost as the program ended were saved after all";
    UserDefaults& defaults = UserDefaults::standard();
    const auto takeOff = [&defaults](const auto& setting, qint64 saved) {
        if (saved == 0)
            return;
        if (const qint64 left = Settings::read(defaults, setting) - saved; left > 0)
            Settings::write(defaults, setting, left);
        else
            Settings::remove(defaults, setting);
    };
    takeOff(Settings::copiesLostAtLastEnd, copies);
    takeOff(Settings::changesLostAtLastEnd, changes);
}

void ClipboardModel::waitToSave(SaveWait wait, const QString& errorDescription)
{
    if (saveWait_ != wait)
        qCWarning(lcHistory).noquote() << "The clipboard history could not be saved:" << errorDescription;
    saveWait_ = wait;
    setMessage(saveWaitMessage(wait, errorDescription));
    if (wait == SaveWait::keyUnavailable)
        return startKeyringCheck();
    if (!saveRetry_) {
        saveRetry_ = new QTimer(this);
        saveRetry_->setObjectName(QStringLiteral("clipboard-save-retry"));
        saveRetry_->setSingleShot(true);
        connect(saveRetry_, &QTimer::timeout, this, &ClipboardModel::requestSave);
    }
    saveRetry_->setInterval(wait == SaveWait::diskFull ? diskFullRetryMilliseconds : writeFailedRetryMilliseconds);
    saveRetry_->start();
}

QString ClipboardModel::saveWaitMessage(SaveWait wait, const QString& errorDescription) const
{
    const bool onlyCopies = unsavedChanges_.empty() && std::any_of(items_.begin(), items_.end(), [this](const ClipboardRecord& item) {
        return unsavedItems_.count(item.id) > 0;
    });
    if (wait == SaveWait::keyUnavailable)
        return onlyCopies ? keyUnavailableMessage : changesKeyUnavailableMessage;
    if (wait == SaveWait::diskFull)
        return onlyCopies ? diskFullMessage : changesDiskFullMessage;
    return onlyCopies
               ? englishMessage("The latest copies could not be saved yet. They are kept until the app quits, and saving is tried again shortly. %@",
                                errorDescription)
               : englishMessage("The latest changes to the history could not be saved yet. They are kept until the app quits, and saving is tried again shortly. %@",
                                errorDescription);
}

void ClipboardModel::endSaveWait()
{
    const SaveWait ended = std::exchange(saveWait_, SaveWait::none);
    if (ended == SaveWait::none)
        return;
    if (saveRetry_)
        saveRetry_->stop();
    if (waitingCapture_)
        return; // its own status follows
    if (ended == SaveWait::diskFull)
        setMessage(KELMAR_MESSAGE("There is room on the disk again, and the clipboard history is saved."));
    else if (ended == SaveWait::keyUnavailable)
        setMessage(KELMAR_MESSAGE("The keyring is unlocked, and the clipboard history is saved."));
    else
        setMessage(KELMAR_MESSAGE("The clipboard history is saved again."));
}

void ClipboardModel::takeSaveOutcomes()
{
    // Whether the items not saved changed; told once, after every outcome.
    const SaveWait waitBefore = saveWait_;
    const int notSavedBefore = notSavedCount();
    for (const ClipboardHistoryWriter::Outcome& outcome : writer_->takeOutcomes()) {
        if (outcome.kind == ClipboardHistoryWriter::Outcome::Kind::held) {
            // The items stay shown and their contents wait in the writer; the next copy or
            // the retry saves them (and says so then).
            if (storageIsReady_) {
                waitingCapture_.reset();
                waitToSave(outcome.wait, outcome.errorDescription);
            }
            continue;
        }
        if (!storageIsReady_)
            continue;
        // The index just written names every item added before its save was asked for,
        // but those whose contents still wait. A picture is logged as saved now that it is.
        std::erase_if(unsavedItems_, [this, &outcome](const auto& item) {
            if (item.second > outcome.ticket || outcome.unwritten.contains(item.first))
                return false;
            const auto record = std::find_if(items_.begin(), items_.end(),
                                             [&item](const ClipboardRecord& shown) { return shown.id == item.first; });
            if (record != items_.end() && record->kind == ClipboardKind::image)
                qCInfo(lcHistory, "Image decoded and saved to clipboard history");
            return true;
        });
        // It has every change made before its save was asked for.
        lastWrittenTicket_ = std::max(lastWrittenTicket_, outcome.ticket);
        std::erase_if(unsavedChanges_, [&outcome](const UnsavedChange& change) { return change.ticket <= outcome.ticket; });
        const bool captureWaits = waitingCapture_ && waitingCapture_->ticket <= outcome.ticket &&
                                  outcome.unwritten.contains(waitingCapture_->id);
        if (captureWaits)
            waitingCapture_.reset();
        if (outcome.wait != SaveWait::none)
            waitToSave(outcome.wait, outcome.errorDescription);
        else
            endSaveWait();
        if (ClipboardSyncScheduler* scheduler = ClipboardSyncScheduler::registered())
            scheduler->scheduleSync(*this);
        if (waitingCapture_ && waitingCapture_->ticket <= outcome.ticket) {
            const WaitingCapture capture = *std::exchange(waitingCapture_, std::nullopt);
            // While any copy waits to be saved the status keeps saying so.
            if (saveWait_ != SaveWait::none) {
                playCopySoundIfEnabled();
                continue;
            }
            const QString kind = title(capture.kind).toLower();
            // Every item counts, pinned ones too, though the limit trims only the unpinned:
            // 50 unpinned and 3 pinned read "53 of 50".
            const auto count = static_cast<qint64>(items_.size());
            setMessage(capture.cut ? englishMessage("Saved %@, cut to its first 16 MB • %lld of %lld items", kind,
                                                    count, maximumItems_)
                                   : englishMessage("Saved %@ • %lld of %lld items", kind, count, maximumItems_));
            playCopySoundIfEnabled();
        }
    }
    if (saveWait_ != waitBefore || notSavedCount() != notSavedBefore)
        Q_EMIT unsavedItemsChanged();
    noteSavedAfterTheEnd();
}

ClipboardHistoryWriter::Identifiers ClipboardModel::identifiersOf(const std::vector<ClipboardRecord>& items,
                                                                 const std::set<QUuid>& tombstones)
{
    return {pinnedIDTexts(items), tombstones};
}

void ClipboardModel::storeIdentifierLists(UserDefaults& defaults, const ClipboardHistoryWriter::Identifiers& lists,
                                          const std::optional<ClipboardHistoryWriter::Identifiers>& stored)
{
    const QString pinnedKey = QString::fromLatin1(Settings::pinnedItemIDs.name);
    const QString deletedKey = QString::fromLatin1(Settings::deletedItemIDs.name);
    std::vector<std::pair<QString, std::optional<nlohmann::json>>> changes;
    const auto change = [&](const QString& key, const QStringList& values) {
        // Without knowing what was stored last, a list stored as it is costs no write.
        if (!stored && defaults.stringArrayValue(key) == std::optional<QStringList>(values))
            return;
        nlohmann::json array = nlohmann::json::array();
        for (const QString& value : values)
            array.push_back(value.toStdString());
        changes.emplace_back(key, std::move(array));
    };
    if (!stored || stored->pinned != lists.pinned)
        change(pinnedKey, lists.pinned);
    if (!stored || stored->deleted != lists.deleted) {
        QStringList texts;
        for (const QUuid& id : lists.deleted)
            texts.append(uuidText(id));
        change(deletedKey, texts);
    }
    if (!changes.empty())
        defaults.update(changes);
}

std::set<QUuid> ClipboardModel::storedTombstones()
{
    std::set<QUuid> tombstones;
    if (const auto stored = Settings::readStringList(UserDefaults::standard(), Settings::deletedItemIDs))
        for (const QString& text : *stored)
            if (const auto id = parseUuidText(text))
                tombstones.insert(*id);
    return tombstones;
}

QStringList ClipboardModel::pinnedIDTexts(const std::vector<ClipboardRecord>& items)
{
    QStringList pinned;
    for (const ClipboardRecord& record : items)
        if (record.isPinned)
            pinned.append(uuidText(record.id));
    return pinned;
}

void ClipboardModel::savePinnedIDs()
{
    const QStringList pinned = pinnedIDTexts(items_);
    if (UserDefaults::standard().stringArrayValue(QString::fromLatin1(Settings::pinnedItemIDs.name)) != pinned)
        Settings::writeStringList(UserDefaults::standard(), Settings::pinnedItemIDs, pinned);
}

void ClipboardModel::deletePayloadLater(const ClipboardRecord& record)
{
    // While the history waits for the keyring, only its copies made meanwhile can go: their
    // payloads, which wait in memory, are then never written.
    if (!storageIsReady_ && !historyWaitsForKey_)
        return;
    if (const auto path = payloadPath(record))
        pendingPayloadDeletions_.append(*path);
}

void ClipboardModel::add(ClipboardKind kind, const QString& preview, const std::optional<QByteArray>& data,
                         const std::optional<QString>& extension)
{
    addItem(kind, preview, data, std::nullopt, extension);
    waitForSaves();
}

void ClipboardModel::addItem(ClipboardKind kind, const QString& preview, std::optional<QByteArray> bytes,
                             std::optional<QString> text, const std::optional<QString>& extension, bool cut,
                             ClipboardPictureSketch sketch)
{
    const bool hasData = bytes || text;
    const auto plainBytes = [](const std::optional<QByteArray>& given, const std::optional<QString>& givenText) {
        return given ? *given : givenText ? givenText->toUtf8() : QByteArray();
    };
    // A repeat of the top item (pinned or not) is not added again.
    if (!items_.empty() && hasData) {
        const ClipboardRecord& top = items_.front();
        if (top.kind == kind &&
            (top.preview == preview || ClipboardCapture::isEarlierPreviewOf(top.preview.text(), preview))) {
            if (recentPayload_ && recentPayload_->id == top.id) {
                const bool same = text && recentPayload_->text
                                      ? *text == *recentPayload_->text
                                      : plainBytes(bytes, text) == plainBytes(recentPayload_->bytes, recentPayload_->text);
                if (same)
                    return;
            } else if (const auto path = payloadPath(top)) {
                const auto existing = openHistoryFile(*path);
                if (existing && *existing == plainBytes(bytes, text))
                    return;
            }
        }
    }

    // A locked store writes nothing, so nothing can be saved.
    if (!acceptsCopies())
        return setMessage(saveFailedMessage);

    const QUuid id = QUuid::createUuid();
    if (!sketch.isNull())
        pictureSketches_.insert(id, std::move(sketch));
    std::optional<QString> dataFile;
    if (hasData && extension) {
        const QString name = uuidText(id) + QLatin1Char('.') + *extension;
        ClipboardHistoryWriter::Payload payload{folder_ + QLatin1Char('/') + name, id, bytes.value_or(QByteArray()), text};
        // While the stored history waits for the keyring the copy waits with it.
        if (historyWaitsForKey_)
            writer_->holdPayload(std::move(payload));
        else
            writer_->writePayload(std::move(payload));
        dataFile = name;
        // Small contents are kept to tell a repeat without opening the file.
        constexpr qsizetype recentLimit = 1024 * 1024;
        const qsizetype size = bytes ? bytes->size() : text->size() * 2;
        recentPayload_.reset();
        if (size <= recentLimit)
            recentPayload_ = RecentPayload{id, bytes, text};
    }

    // Put where the order puts it: a copy sorts nothing (a history of thousands would be
    // sorted at every copy).
    ClipboardRecord record{id, kind, preview, now(), dataFile, false, frontmostApplicationName()};
    const auto place = std::lower_bound(items_.begin(), items_.end(), record, displayOrder());
    items_.insert(place, std::move(record));
    trimToLimit();
    if (historyWaitsForKey_) {
        // Saved once the history opens, with the save that follows.
        unsavedItems_.emplace(id, lastSaveTicket_);
        Q_EMIT itemsChanged();
        Q_EMIT unsavedItemsChanged();
        return setMessage(keyUnavailableMessage);
    }
    requestSave();
    waitingCapture_ = WaitingCapture{lastSaveTicket_, id, kind, cut};
    unsavedItems_.emplace(id, lastSaveTicket_);
    Q_EMIT itemsChanged();
}

std::function<bool(const ClipboardRecord&, const ClipboardRecord&)> ClipboardModel::displayOrder() const
{
    const QString order = sortOrder_;
    const auto pinnedFirst = [](const auto& before) {
        return [before](const ClipboardRecord& a, const ClipboardRecord& b) {
            if (a.isPinned != b.isPinned)
                return a.isPinned;
            return before(a, b);
        };
    };
    if (order == QLatin1String(titleOrder) || order == QLatin1String(contentOrder)) {
        auto collator = std::make_shared<QCollator>(QLocale());
        collator->setCaseSensitivity(Qt::CaseInsensitive);
        const bool byTitle = order == QLatin1String(titleOrder);
        return pinnedFirst([collator, byTitle](const ClipboardRecord& a, const ClipboardRecord& b) {
            const auto text = [byTitle](const ClipboardRecord& record) {
                return byTitle ? record.preview.text() : title(record.kind);
            };
            return collator->compare(text(a), text(b)) < 0;
        });
    }
    if (order == QLatin1String(oldestFirst))
        return pinnedFirst([](const ClipboardRecord& a, const ClipboardRecord& b) { return a.createdAt < b.createdAt; });
    return pinnedFirst([](const ClipboardRecord& a, const ClipboardRecord& b) { return a.createdAt > b.createdAt; });
}

void ClipboardModel::sortItems()
{
    const QString order = sortOrder_;
    std::vector<size_t> positions(items_.size());
    std::iota(positions.begin(), positions.end(), size_t{0});

    // Pinned items first; within each group the chosen order, ties keep their places.
    const auto pinnedFirst = [this](size_t a, size_t b, const auto& before) {
        const bool aPinned = items_[a].isPinned;
        if (aPinned != items_[b].isPinned)
            return aPinned;
        return before(a, b);
    };
    // A history read in the order it was saved in is in order already: one pass finds it
    // so, and nothing is sorted or moved.
    bool inOrder = false;
    const auto sortBy = [&](const auto& less) {
        inOrder = std::is_sorted(positions.begin(), positions.end(), less);
        if (!inOrder)
            std::stable_sort(positions.begin(), positions.end(), less);
    };

    if (order == QLatin1String(titleOrder) || order == QLatin1String(contentOrder)) {
        QCollator collator{QLocale()};
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        const bool byTitle = order == QLatin1String(titleOrder);
        const auto text = [&](size_t i) { return byTitle ? items_[i].preview.text() : title(items_[i].kind); };
        if (collator.locale().language() == QLocale::C) {
            // Qt's sort keys ignore the case setting in the C locale, so compare directly.
            sortBy([&](size_t a, size_t b) {
                return pinnedFirst(a, b, [&](size_t x, size_t y) { return collator.compare(text(x), text(y)) < 0; });
            });
        } else {
            std::vector<QCollatorSortKey> keys;
            keys.reserve(items_.size());
            for (size_t i = 0; i < items_.size(); ++i)
                keys.push_back(collator.sortKey(text(i)));
            sortBy([&](size_t a, size_t b) {
                return pinnedFirst(a, b, [&](size_t x, size_t y) { return keys[x].compare(keys[y]) < 0; });
            });
        }
    } else {
        // By time, as a copy is put in its place (displayOrder()).
        const auto before = displayOrder();
        sortBy([&](size_t a, size_t b) { return before(items_[a], items_[b]); });
    }

    if (inOrder)
        return;
    // The records move into their places along the permutation's cycles, without a
    // second list of thousands of records in new memory.
    for (size_t start = 0; start < positions.size(); ++start) {
        if (positions[start] == start)
            continue;
        ClipboardRecord held = std::move(items_[start]);
        size_t to = start;
        for (;;) {
            const size_t from = positions[to];
            positions[to] = to;
            if (from == start) {
                items_[to] = std::move(held);
                break;
            }
            items_[to] = std::move(items_[from]);
            to = from;
        }
    }
}

void ClipboardModel::trimToLimit()
{
    std::vector<size_t> unpinned;
    for (size_t i = 0; i < items_.size(); ++i)
        if (!items_[i].isPinned)
            unpinned.push_back(i);
    if (unpinned.size() <= static_cast<size_t>(std::max(maximumItems_, 0)))
        return;

    // Removing one item at a time, always the oldest (the lowest in the list among
    // equally old ones), removes exactly the first of this order.
    const size_t excess = unpinned.size() - static_cast<size_t>(std::max(maximumItems_, 0));
    if (excess == 1) {
        // A copy into a full history lets one item go: found in one pass, nothing sorted.
        size_t oldest = unpinned.front();
        for (const size_t i : unpinned)
            if (items_[i].createdAt <= items_[oldest].createdAt)
                oldest = i;
        deletePayloadLater(items_[oldest]);
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(oldest));
        return;
    }
    std::stable_sort(unpinned.begin(), unpinned.end(), [this](size_t a, size_t b) {
        if (items_[a].createdAt != items_[b].createdAt)
            return items_[a].createdAt < items_[b].createdAt;
        return a > b;
    });
    std::vector<bool> removed(items_.size(), false);
    for (size_t i = 0; i < excess; ++i) {
        removed[unpinned[i]] = true;
        deletePayloadLater(items_[unpinned[i]]);
    }
    std::vector<ClipboardRecord> kept;
    kept.reserve(items_.size() - excess);
    for (size_t i = 0; i < items_.size(); ++i)
        if (!removed[i])
            kept.push_back(std::move(items_[i]));
    items_ = std::move(kept);
}

} // namespace kelmar
