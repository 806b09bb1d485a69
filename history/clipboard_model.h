#pragma once

#include "history/clipboard_expiry.h"
#include "history/clipboard_history_writer.h"
#include "history/clipboard_image_cache.h"
#include "history/clipboard_kind.h"
#include "history/clipboard_picture_sketch.h"
#include "history/clipboard_payload_deleter.h"
#include "history/clipboard_record.h"
#include "history/clipboard_search_index.h"
#include "history/clipboard_idle_warmer.h"
#include "history/clipboard_secure_storage.h"
#include "history/clipboard_storage_usage.h"
#include "history/clipboard_text_counts.h"
#include "history/clipboard_text_start.h"
#include "history/clipboard_thumbnail_decoder.h"
#include "platform/settings_registry.h"
#include "platform/timestamp.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <stop_token>
#include <vector>

class QTimer;

namespace kelmar {

class ClipboardCapture;
class ClipboardHistoryBackup;
class Pasteboard;
struct PasteboardContent;
class UserDefaults;

// The one store of the clipboard history, living on the GUI thread.
//
// It keeps the records in display order (pinned first, then the chosen sort order),
// the sealed index "history.json" and one sealed payload file per item in the
// history folder, the capture and retention settings, and the pinned and deleted
// identifiers in the user defaults. A history that cannot be opened (its index) locks
// it: from then on nothing in the history folder is written or deleted. A failed save
// does not: what it could not write waits in memory, nothing the index on disk names is
// deleted, and the save is tried again.
class ClipboardModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::vector<kelmar::ClipboardRecord> items READ items NOTIFY itemsChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(std::optional<QString> storageError READ storageError NOTIFY storageErrorChanged)

public:
    // The time source; tests pass a clock of their own.
    using Clock = std::function<Timestamp()>;

    // User-defaults keys of the history.

    // The sort orders; any other value orders as newest first.
    static constexpr const char* newestFirst = Settings::sortOrder.fallback;
    static constexpr const char* oldestFirst = "Oldest first";
    static constexpr const char* titleOrder = "Title";
    static constexpr const char* contentOrder = "Content";

    // The item limit's range.
    static constexpr int minimumItemLimit = Settings::maximumItems.minimum;
    static constexpr int maximumItemLimit = Settings::maximumItems.maximum;
    // Age after which unpinned items expire when the 30-day expiry is on.
    static constexpr double expiryAgeSeconds = ClipboardExpiry::ageSeconds;

    // Builds the store, loads and verifies the history, and starts capture when the
    // first-run setup is complete. Never fails: problems engage the storage lock.
    explicit ClipboardModel(QObject* parent = nullptr);
    explicit ClipboardModel(Clock clock, QObject* parent = nullptr);
    ~ClipboardModel() override;

    // The history folder: $XDG_DATA_HOME/com.kelmar.clipboard/Clipboard.
    static QString historyFolder();

    // The time by the history's clock: what its items' times and ages count against.
    Timestamp now() const { return clock_(); }
    // The 30-day expiry as it stands now (by the history's clock and setting).
    ClipboardExpiry expiry() const;

    // Published state.
    const std::vector<ClipboardRecord>& items() const { return items_; }
    QString search() const { return search_; }
    void setSearch(const QString& search);
    QString message() const { return message_; }
    std::optional<QString> storageError() const { return storageError_; }

    // False while the storage lock is engaged: the history could not be opened.
    bool storageIsReady() const { return storageIsReady_; }
    // Identifiers deleted in this history, never to be brought back by a merge.
    const std::set<QUuid>& deletedRecordIDs() const { return deletedRecordIDs_; }
    // How many unpinned items the history keeps; older ones are trimmed.
    int maximumItems() const { return maximumItems_; }

    // Adds one item: puts the record on top, sorts and trims, and has the history's
    // writer seal the payload into "<UUID>.<extension>" and save the index; returns once
    // they are saved, with the status saying so. A repeat of the top item is skipped.
    // (The capture itself does not wait: see addItem().)
    void add(ClipboardKind kind, const QString& preview, const std::optional<QByteArray>& data,
             const std::optional<QString>& extension);
    // Adds one item whose payload is `bytes` or `text` as add() does, without waiting:
    // the record is shown at once, the writer seals and saves it in order off the GUI
    // thread, and the "Saved …" status follows once it is on disk (what a capture uses).
    // A picture's sketch, made while its whole bitmap was in hand, is kept for its rows.
    void addItem(ClipboardKind kind, const QString& preview, std::optional<QByteArray> bytes,
                 std::optional<QString> text, const std::optional<QString>& extension, bool cut = false,
                 ClipboardPictureSketch sketch = {});

    // Blocks until every copy whose picture is being converted is taken and every write
    // handed to the history's writer is done and its outcome taken (quitting, and
    // whoever needs the files on disk now).
    void waitForSaves();
    // Why items are shown but not saved yet: the disk is full, or the keyring cannot give
    // the history's key (also while the stored history waits for it to open). Their
    // contents wait in memory and are saved as soon as that passes.
    using SaveWait = ClipboardHistoryWriter::Wait;
    SaveWait saveWait() const { return saveWait_; }
    // Whether an item is shown but not saved (saveWait() says why): no index written yet
    // names it. False again once a save that names it is written (unsavedItemsChanged
    // says when).
    bool isNotSaved(const QUuid& id) const;
    // How many items are shown but not saved.
    int notSavedCount() const;
    // How many changes the user made to saved items (removals, clears, pins) are not saved
    // (saveWait() says why): the index on disk still has those items as they were, so a
    // start now would show them so. Each is saved by the next save that is written.
    int notSavedChangeCount() const;
    // How long the end of the program waits, all told, whatever holds it (a keyring prompt
    // nobody answers, a disk that does not answer, a picture still being read). The update
    // installer sends SIGKILL 5 s after SIGTERM, the shortest wait of all that end the
    // program; what is left of them goes to recording the loss, closing the windows and
    // ending.
    static constexpr std::chrono::milliseconds lastSaveTry{3000};
    using EndClock = std::chrono::steady_clock;
    // The program ends, as asked at `requestedAt`: its end has one deadline, lastSaveTry
    // from then, and every wait on the way out (the pictures of copies being read, the
    // writes, the keyring, the wiping of the key, the program's background work) takes
    // what is left of it. Only the first call counts.
    void beginEnd(EndClock::time_point requestedAt = EndClock::now());
    // The end's deadline; none before the end began.
    std::optional<EndClock::time_point> endDeadline() const { return endDeadline_; }
    // Quitting: waits for the pictures being read and the writes under way, tries once more
    // to save what waits, and returns how many copies and changes are still not saved (they
    // are lost when the program ends). Waits no longer than lastSaveTry (or what is left of
    // the end, once it began): what is still being read or written then counts as not saved.
    int saveBeforeQuit();
    // How many copies are not taken into the history yet: their pictures are still being
    // read (counted by saveBeforeQuit() with the copies not saved).
    int copiesNotTakenYet() const;
    // The program ends without asking the user (the session ends, the update installer
    // replaces it) or after the user chose to quit anyway: begins the end, and tries once
    // more to save what waits within it. What is still not saved is lost: logged as an
    // error with its count and cause and, unless the user chose so, told at the next start;
    // a copy or change that is saved after all before the program is gone is taken off that
    // count again. Returns how many copies and changes were lost.
    int saveBeforeEnding(bool userAcceptedTheLoss);
    // The last step of the end, as the event loop ends: waits for what is left of the end's
    // time, then closes the writer (nothing is written any more, so what the next start is
    // told was lost is what is not on disk) and wipes the key.
    void finishEnd();
    // Whether copies are taken in: while the storage is ready, and while the stored
    // history waits for the keyring (the copies are kept until it opens).
    bool acceptsCopies() const { return storageIsReady_ || historyWaitsForKey_; }
    // Writes the history's files through `fileWrite` from now on (for faults a test
    // machine cannot make, such as a full disk).
    void setHistoryFileWrite(ClipboardHistoryWriter::FileWrite fileWrite) { writer_->setFileWrite(std::move(fileWrite)); }

    // History operations. Each takes its record by value: callers may pass an element
    // of items(), which the operation itself reorders or erases.
    void togglePin(ClipboardRecord record);
    void remove(ClipboardRecord record);
    void clearAll();
    // Copies the item back to the clipboard and moves it to now; true once it is on the
    // clipboard. When its content cannot be read, or is a picture beyond the decoding
    // limit, nothing changes, the status says so and the result is false (no view may
    // then show the item as copied). A picture's other image formats follow once the
    // clipboard has decoded it off the GUI thread (Pasteboard).
    bool restore(ClipboardRecord record, bool playSound);
    // Puts only the text of a text or rich-text item on the clipboard, read by the same
    // rule as restore(): when its content cannot be read nothing changes, the status says
    // so and the result is false. The item keeps its time and place, and nothing is
    // played or told when it is copied.
    bool copyAsPlainText(ClipboardRecord record);
    // The whole text of a text or rich-text item read by the same rule, the text that
    // copyAsPlainText() copies and Edit starts from: nothing when its content cannot be
    // read or holds no text, and the status then says so as a refused copy does (its
    // preview is no stand-in for it).
    std::optional<QString> copyBackText(const ClipboardRecord& record);
    // The full text of a text or rich-text item; the preview when there is none.
    QString fullText(const ClipboardRecord& record) const;
    // The same, read and decrypted on a worker thread; the result arrives on the GUI thread.
    QCoro::Task<QString> loadFullText(ClipboardRecord record) const;
    // The first `length` code units of that text, read, decrypted and decoded on a worker
    // thread, so that a very long text shows at once (see ClipboardTextStart); the
    // preview, whole, when there is no readable text.
    QCoro::Task<ClipboardTextStart> loadTextStart(ClipboardRecord record, qsizetype length) const;
    // The characters and words of that whole text, read a piece at a time on a worker
    // thread, so that a very long text is never held whole; nothing when the item has no
    // readable text after all.
    QCoro::Task<std::optional<ClipboardTextCounts>> loadTextCounts(ClipboardRecord record) const;
    // An item's payload bytes, read and decrypted on a worker thread; nothing when the
    // item has no readable payload.
    QCoro::Task<std::optional<QByteArray>> loadPayload(ClipboardRecord record) const;
    // Adds a non-empty text as a new text item and waits until it is saved.
    void saveEditedText(const QString& text);
    // The items whose preview or kind title contains the search text.
    std::vector<ClipboardRecord> filteredItems() const;
    // The same items as positions in items(), in its order.
    std::vector<std::size_t> filteredPositions() const;
    ClipboardStorageUsage storageUsage() const;
    // The same figures, with the file sizes read on a worker thread: the list of files is
    // taken on the GUI thread, so a large history does not hold up the caller.
    QCoro::Task<ClipboardStorageUsage> loadStorageUsage() const;

    // Previews and thumbnails of image items, bounded to maxPixelSize on the longer
    // side, served from the image cache (full previews, at least 1 pixel) or the
    // thumbnail cache. The payload is opened and decoded on the decoder's thread; the
    // result is cached and handed out on the GUI thread. Nothing for other items, an
    // unreadable payload, or a load whose cancellation was requested meanwhile.
    QCoro::Task<std::optional<QImage>> loadPreview(const ClipboardRecord& record, int maxPixelSize,
                                                   std::stop_token cancellation = {});
    QCoro::Task<std::optional<QImage>> loadThumbnail(const ClipboardRecord& record, int maxPixelSize,
                                                     std::stop_token cancellation = {});
    ClipboardImageCache& imageCache() { return imageCache_; }
    ClipboardImageCache& thumbnailCache() { return thumbnailCache_; }
    // Empties both image caches (windows and panels closing, the application going on
    // in the tray only, quitting); nothing else changes.
    void emptyImageCaches();

    // The Drive backup's access to the history: backup records, merges and restores.
    ClipboardHistoryBackup& backup() { return *backup_; }

    // Starts watching the clipboard, once the first-run setup is complete and copies are
    // taken in, and says so in the status; stopping says so too.
    void startMonitoring();
    void stopMonitoring();
    // The store's capture: the clipboard watch, the screenshot folder and watcher, and
    // phone-photo access (ClipboardCapture, which feeds this store).
    ClipboardCapture& capture() { return *capture_; }
    const ClipboardCapture& capture() const { return *capture_; }

Q_SIGNALS:
    void itemsChanged();
    void searchChanged();
    void messageChanged();
    void storageErrorChanged();
    // Items started or stopped waiting to be saved (isNotSaved).
    void unsavedItemsChanged();
    // Items left the history (deleted, cleared, expired, trimmed, merged away), these:
    // whatever keeps their text for showing it (a view's cache) lets it go.
    void itemsRemoved(const QList<QUuid>& ids);

private:
    void setItems(std::vector<ClipboardRecord> items);
    void setMessage(const QString& message);

    // Storage.
    void load();
    // Stores the pinned and deleted identifiers, then seals and writes the index through
    // the writer and waits for it; the payload files of removed items go and a sync is asked
    // for. False when nothing was saved (locked, or the write failed and locked the store).
    bool save();
    // Saves a change of the history made just now, as save() does; true once an index that
    // has it is written. Until then the status says it is not saved and why (the success
    // text of the change is for its caller to set only on true), and a change the user made
    // (`counted`) is asked about at Quit and counted at the end.
    bool saveChange(bool counted);
    // The same without waiting: the writer takes the items as they are now, after every
    // payload handed over before; the outcome arrives on the GUI thread.
    void requestSave();
    // Takes the writer's outcomes: a saved index asks for a sync and reports a waiting
    // capture; a failure locks the store.
    void takeSaveOutcomes();
    // waitForSaves() for the end: waits no later than `deadline`; false when the writer is
    // still busy then, and what it holds then counts as not saved (noteStalledSave()).
    bool waitForSaves(std::chrono::steady_clock::time_point deadline);
    void noteStalledSave();
    // saveBeforeQuit() by `deadline`.
    int trySavingBy(std::chrono::steady_clock::time_point deadline);
    // A copy or change the end counted as lost was saved after all: taken off the count the
    // next start tells.
    void noteSavedAfterTheEnd();
    // Some items could not be saved for a passing cause: tells the user, and tries again
    // when it may have passed (the disk after a while, the key once the keyring gives it).
    void waitToSave(SaveWait wait, const QString& errorDescription);
    // What the status says while a save waits for `wait`: of the latest copies when only
    // copies wait, else of the latest changes to the history (a copy is one too).
    QString saveWaitMessage(SaveWait wait, const QString& errorDescription) const;
    // Everything is saved again: stops trying and tells the user.
    void endSaveWait();
    // Makes `loaded` the history, with the copies made while it could not be opened on
    // top of it (saved with the next save).
    void takeInLoadedHistory(std::vector<ClipboardRecord> loaded);
    // The pinned and deleted identifier lists of a history, which every index save carries
    // for the writer to store before the index (ClipboardHistoryWriter::Identifiers): a
    // deletion's tombstone is on disk before an index without its item, and a start that
    // finds an item with its tombstone finishes the deletion.
    static ClipboardHistoryWriter::Identifiers identifiersOf(const std::vector<ClipboardRecord>& items,
                                                             const std::set<QUuid>& tombstones);
    // Writes such lists into `settings`, those that differ from `stored` (from what the
    // settings hold, when that is not known); safe on any thread (it syncs the file, so the
    // writer does it on its worker).
    static void storeIdentifierLists(UserDefaults& settings, const ClipboardHistoryWriter::Identifiers& lists,
                                     const std::optional<ClipboardHistoryWriter::Identifiers>& stored);
    // The tombstones the user defaults hold (identifiers that do not read are left out).
    static std::set<QUuid> storedTombstones();
    void savePinnedIDs();
    // The canonical texts of the pinned items' identifiers, in display order.
    static QStringList pinnedIDTexts(const std::vector<ClipboardRecord>& items);
    void sortItems();
    // Whether a record comes before another in the display order (pinned first, then the
    // sort order; equal ones keep their places).
    std::function<bool(const ClipboardRecord&, const ClipboardRecord&)> displayOrder() const;
    void trimToLimit();
    void setStorageFailure(const QString& errorDescription);
    // What storageError says for a failure with this description.
    static QString storageErrorText(const QString& errorDescription);
    // With an index that cannot be read but a key that is right: keeps the index aside
    // under a new name and rebuilds the history from the payload files that open
    // (clipboard_model_recovery.cpp). Unless the index itself opened through the key
    // (`indexProvesKey`), it counts as damaged only when a sealed payload file opens: else it
    // may be sealed under another key, and the store locks. Payload files without the marker
    // are plain content only in a history of the earlier layout (`earlierLayout`: the
    // index was a plain file), and sealed in place then; elsewhere they are damaged.
    void recoverFromDamagedIndex(const QString& indexErrorDescription, bool indexProvesKey, bool earlierLayout);
    // Keyring (clipboard_model_keyring.cpp): whether a keychain status means the keyring is
    // locked or not running, which passes.
    static bool isKeyringWait(int32_t keychainStatus);
    // Closes the stored history with the keyring's cause, asks once for the unlock off
    // this thread, and checks every few seconds until the key can be had; then opens it.
    // Copies are still taken meanwhile, kept in memory, and join the history when it opens.
    void waitForKeyring(int32_t keychainStatus);
    // Checks every few seconds, off this thread, whether the keyring gives the key.
    void startKeyringCheck();
    // Whether the keyring gives the key now (ClipboardSecureStorage::keyReadiness), asked off
    // this thread and waited for no later than `deadline`; none when it has not answered then.
    static std::optional<int32_t> keyReadinessBy(std::chrono::steady_clock::time_point deadline);
    // Shows why the stored history waits for the keyring.
    void showKeyringWait(int32_t keychainStatus);
    // Loads the stored history and, once set up, starts what a launch starts: at start-up,
    // and again when a keyring that held the history closed answers.
    void openStoredHistory();
    void checkKeyring();
    void keyringAnswered(int32_t readiness);
    // The payload file of a record inside the history folder; none when the record
    // has none or names anything but a plain payload file name.
    std::optional<QString> payloadPath(const ClipboardRecord& record) const;
    // Opens a history file through the cipher; a locked store only reads (a plain
    // file of the earlier layout is then not sealed in place).
    Expected<QByteArray, ClipboardSecureStorageError> openHistoryFile(const QString& path) const;
    // The full text from a payload path opened with readPayload, touching no model
    // state; safe on any thread.
    static QString readFullText(const ClipboardRecord& record, const std::optional<QString>& path,
                                ClipboardPayloadReader readPayload);
    // What copying the item back puts on the clipboard, read from its payload: the one
    // rule of every way of copying an item back. Nothing when it cannot be copied back
    // (a newer version's kind, a payload that does not open or read as its kind, a picture
    // beyond the decoding limit); the status then says why.
    std::optional<PasteboardContent> copyBackContent(const ClipboardRecord& record);
    // Deletes the record's payload file with the next successful save.
    void deletePayloadLater(const ClipboardRecord& record);

    // Operations.
    // After items left the history, lets go of everything that still holds their text
    // (clipboard_model_forgetting.cpp). Called by every save and wherever items go.
    void forgetRemovedItems();
    void removeExpiredItems();
    // Sets the one expiry timer for the next item to expire; none while nothing can.
    void scheduleExpiry();
    void playCopySoundIfEnabled();

    // What the next item's source application is; none when unknown.
    std::optional<QString> frontmostApplicationName() const;
    // Drops the full-size image preview held for the views.
    void emptyFullImageCache();

    Clock clock_;
    Pasteboard& pasteboard_;
    // The settings file of this history, as it was when the history opened, through a
    // handle of its own: the writer's worker stores the identifier lists through it, and the
    // expiry is read from it (the file is locked for every write, so it and the shared
    // handle never lose each other's writes).
    std::shared_ptr<UserDefaults> ownSettings_;

    std::vector<ClipboardRecord> items_;
    QString search_;
    mutable ClipboardSearchIndex searchIndex_;
    // Fills the search index on idle turns after the items load or change.
    ClipboardIdleWarmer* searchWarmer_ = nullptr;
    QString message_;
    // The limit and order in force: the settings' values (followed as they change), the
    // limit raised for a while by a restore.
    int maximumItems_ = minimumItemLimit;
    std::optional<QString> storageError_;
    QString sortOrder_;
    void followSettings();

    bool storageIsReady_ = true;
    QTimer* keyringCheck_ = nullptr;
    bool keyringCheckRunning_ = false;
    bool askedToUnlockKeyring_ = false;
    // The stored history is not open yet: the keyring cannot give its key.
    bool historyWaitsForKey_ = false;
    // What the user is told at launch about the history, over the monitoring status.
    std::optional<QString> startupNotice_;
    // Why the last save left items unsaved; a retry saves again until one succeeds.
    SaveWait saveWait_ = SaveWait::none;
    // Changes of saved items not written yet, each with the save that is to carry it; only
    // those the user made count as not saved (an expiry or a trim to the limit is made
    // again at the next start). A written save forgets those it carried.
    struct UnsavedChange final {
        quint64 ticket = 0;
        bool counted = true;
    };
    std::vector<UnsavedChange> unsavedChanges_;
    // The newest index save written so far, as its outcome was taken.
    quint64 lastWrittenTicket_ = 0;
    // Why the end's last try could not wait for the writer (it was still busy at the deadline).
    std::optional<QString> stalledSave_;
    // The deadline of the program's end, once it began.
    std::optional<EndClock::time_point> endDeadline_;
    // What the end counted as lost for the next start to tell, while it may still be saved.
    struct EndLoss final {
        std::set<QUuid> copies;
        std::vector<quint64> changeTickets;
    };
    std::optional<EndLoss> countedLostAtEnd_;
    QTimer* saveRetry_ = nullptr;
    // Items added in this run that no index written so far names, each with the save
    // that is to name it; a written save forgets those it covered.
    std::map<QUuid, quint64> unsavedItems_;
    QTimer* expiryTimer_ = nullptr;
    QString folder_;
    QString indexPath_;
    std::set<QUuid> deletedRecordIDs_;
    // The identifiers of the items when forgetRemovedItems() last looked, in their order.
    std::vector<QUuid> knownItemIDs_;
    Timestamp lastExpirationSweep_;
    // Seals and writes the history's files in order off the GUI thread; shared with the
    // payload readers, which look there for payloads not yet on disk.
    std::shared_ptr<ClipboardHistoryWriter> writer_;
    quint64 lastSaveTicket_ = 0;
    // The capture whose "Saved …" status waits for its index save.
    struct WaitingCapture final {
        quint64 ticket = 0;
        QUuid id;
        ClipboardKind kind = ClipboardKind::text;
        bool cut = false;
    };
    std::optional<WaitingCapture> waitingCapture_;
    // The content of the item added last in this run (small ones only), so a repeat is
    // told without opening its file.
    struct RecentPayload final {
        QUuid id;
        std::optional<QByteArray> bytes;
        std::optional<QString> text;
    };
    std::optional<RecentPayload> recentPayload_;
    // Payload files of removed or trimmed items, deleted once the index that no
    // longer names them is safely written.
    QStringList pendingPayloadDeletions_;
    // Deletes large numbers of them off the GUI thread; shared with the backup's file
    // writers, which wait for it.
    std::shared_ptr<ClipboardPayloadDeleter> payloadDeleter_ = std::make_shared<ClipboardPayloadDeleter>();

    // Previews and thumbnails; the decoder stays on the GUI thread (its work does not).
    ClipboardImageCache imageCache_ = ClipboardImageCache::makeImageCache();
    ClipboardImageCache thumbnailCache_ = ClipboardImageCache::makeThumbnailCache();
    // Before the decoder, whose thread takes and keeps sketches until it ends.
    ClipboardPictureSketches pictureSketches_;
    ClipboardThumbnailDecoder thumbnailDecoder_;
    // How history files are opened, also off the GUI thread: through the cipher while
    // the storage is ready, read-only once it is locked. Chosen on the GUI thread.
    ClipboardPayloadReader payloadReader() const;

    // The Drive backup builds and saves merged histories by the store's own rules.
    friend class ClipboardHistoryBackup;
    std::unique_ptr<ClipboardHistoryBackup> backup_;

    // Reads the clipboard, image files and screenshots and feeds this store; ends
    // first, so nothing it delivers reaches a store being torn down.
    std::unique_ptr<ClipboardCapture> capture_;
};

} // namespace kelmar
