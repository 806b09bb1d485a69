// Opening, decoding and sealing payloads runs on worker threads; every change of the
// history is made afterwards on the GUI thread in one step, after every payload file
// it needs and then the index naming them have been written (the index is awaited off
// the GUI thread). A merge or restore that fails therefore changes nothing:
// not the items, not the tombstones, not the item limit, and the payload files it
// wrote are removed again. Merges and restores take turns, so the files one of them
// writes are never touched by another.
#include "history/clipboard_history_backup.h"

#include "history/clipboard_model.h"

#include "history/cloud_clipboard_archive.h"
#include "platform/message_format.h"
#include "platform/off_gui_thread.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"
#include "platform/uuid_text.h"

#include <QFile>
#include <QHash>
#include <QPointer>
#include <QPromise>
#include <QSet>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <variant>

namespace kelmar {
namespace {

// The most items a restore may leave in the history, pinned ones included.
constexpr std::size_t restoredHistoryCeiling = ClipboardHistoryBackup::restoredHistoryLimit;

using MergeResult = Expected<void, ClipboardCloudMergeError>;

Unexpected<ClipboardCloudMergeError> mergeFailure(ClipboardCloudMergeError error)
{
    return unexpected(std::move(error));
}

ClipboardCloudMergeError unsupportedArchive()
{
    return ClipboardCloudMergeError{ClipboardCloudArchiveError::unsupportedArchive()};
}

// Nothing can be written into a history whose storage is locked, or that is gone.
ClipboardCloudMergeError historyNotWritable()
{
    return ClipboardCloudMergeError{ClipboardSecureStorageError::writeFailed()};
}

ClipboardCloudMergeError mergeStopped()
{
    return ClipboardCloudMergeError{ClipboardCloudMergeStopped{}};
}

void removeFiles(const QStringList& paths)
{
    for (const QString& path : paths)
        (void)::unlink(QFile::encodeName(path).constData()); // the file may already be gone
}

// One payload to seal into a new history file.
struct PayloadFile final {
    QUuid id;
    QString path;
    QByteArray payload;
};

// The files a merge sealed, by record id.
using WrittenFiles = QHash<QUuid, QString>;

struct PayloadWriting final {
    WrittenFiles written;
    std::optional<ClipboardSecureStorageError> error;
};

// Seals each payload into its file, in order. On the first failure the files written
// so far are removed again and nothing is reported as written. Runs off the GUI thread.
PayloadWriting writePayloadFiles(const std::vector<PayloadFile>& files)
{
    PayloadWriting result;
    for (const PayloadFile& file : files) {
        if (auto written = ClipboardSecureStorage::write(file.payload, file.path); !written) {
            removeFiles(result.written.values());
            return PayloadWriting{{}, written.error()};
        }
        result.written.insert(file.id, file.path);
    }
    return result;
}

// A backup document read and checked against the rules every reader applies.
struct AcceptedArchive final {
    std::optional<CloudClipboardArchive> archive;
    std::optional<ClipboardCloudMergeError> error;
};

// Runs off the GUI thread: a large archive carries every payload in Base64.
AcceptedArchive acceptArchive(const QByteArray& bytes)
{
    auto decoded = CloudClipboardArchive::decode(bytes);
    if (!decoded)
        return {std::nullopt, ClipboardCloudMergeError{decoded.error()}};
    if (!decoded->isValid())
        return {std::nullopt, unsupportedArchive()};
    return {std::move(decoded.value()), std::nullopt};
}

// Gives the merge or restore under way its turn back when it ends, however it ends.
class MergeTurn final {
public:
    MergeTurn() { promise_.start(); }
    MergeTurn(const MergeTurn&) = delete;
    MergeTurn& operator=(const MergeTurn&) = delete;
    ~MergeTurn() { promise_.finish(); }
    QFuture<void> future() { return promise_.future(); }

private:
    QPromise<void> promise_;
};

} // namespace

ClipboardHistoryBackup::ClipboardHistoryBackup(ClipboardModel& model) : model_(model) {}

ClipboardHistoryBackup::~ClipboardHistoryBackup() = default;

// The steps of a merge that work on the store's private state.
class ClipboardHistoryBackup::Merge final {
public:
    // Merges an archive that passed the readers' rules. For a restore, `restoring`
    // holds the identifiers brought back: they stop being tombstones and the item
    // limit makes room for them.
    // Until the history changes, `stop` ends the merge with nothing done.
    static QCoro::Task<MergeResult> merge(QPointer<ClipboardModel> model, CloudClipboardArchive archive,
                                          std::optional<QSet<QUuid>> restoring, std::stop_token stop);

private:
    // The merged history, built beside the shown one and saved before it replaces it.
    struct Applied final {
        std::vector<ClipboardRecord> items;
        std::set<QUuid> tombstones;
        int limit = 0;
        QStringList deletions; // payload files the merged history no longer names
        QSet<QString> kept;    // payload files this merge wrote that it names
        quint64 ticket = 0;    // the index save that carries it
    };

    // What applying the archive to the history as it is now needs or did.
    struct Application final {
        std::vector<PayloadFile> missingFiles; // new records whose payload is not sealed yet
        std::optional<Applied> applied;        // built, its index handed to the writer
        std::optional<MergeResult> result;     // set when the merge is over
    };

    // The tombstones in force for the merge: the history's, without the restored
    // identifiers, plus the archive's deleted identifiers.
    static std::set<QUuid> effectiveTombstones(const ClipboardModel& model, const CloudClipboardArchive& archive,
                                               const std::optional<QSet<QUuid>>& restoring);
    // The payload files of the archive's new records that `written` does not have yet.
    static std::vector<PayloadFile> payloadFilesToWrite(const ClipboardModel& model,
                                                        const CloudClipboardArchive& archive,
                                                        const std::optional<QSet<QUuid>>& restoring,
                                                        const WrittenFiles& written);
    // Applies the archive in one step on the GUI thread, unless a new record's payload
    // file is still missing (the history changed while the files were written).
    static Application apply(ClipboardModel& model, const CloudClipboardArchive& archive,
                             const std::optional<QSet<QUuid>>& restoring, const WrittenFiles& written);
    // Waits on a worker thread for the merged history's index (sealing and syncing
    // thousands of records would stall the GUI thread), then shows it in one step.
    // Nothing when the history was saved otherwise meanwhile: the merge starts over.
    static QCoro::Task<std::optional<MergeResult>> showWhenSaved(QPointer<ClipboardModel> model, Applied applied,
                                                                bool restoring, WrittenFiles written);
    // Files the merge wrote that the history does not name are removed again.
    static void removeUnkept(const WrittenFiles& written, const QSet<QString>& kept);
};

void ClipboardHistoryBackup::Merge::removeUnkept(const WrittenFiles& written, const QSet<QString>& kept)
{
    QStringList unused;
    for (const QString& path : written)
        if (!kept.contains(path))
            unused.append(path);
    removeFiles(unused);
}

std::set<QUuid> ClipboardHistoryBackup::Merge::effectiveTombstones(const ClipboardModel& model,
                                                          const CloudClipboardArchive& archive,
                                                          const std::optional<QSet<QUuid>>& restoring)
{
    std::set<QUuid> tombstones = model.deletedRecordIDs_;
    if (restoring)
        for (const QUuid& id : *restoring)
            tombstones.erase(id);
    tombstones.insert(archive.deletedIDs.cbegin(), archive.deletedIDs.cend());
    return tombstones;
}

std::vector<PayloadFile> ClipboardHistoryBackup::Merge::payloadFilesToWrite(const ClipboardModel& model,
                                                                   const CloudClipboardArchive& archive,
                                                                   const std::optional<QSet<QUuid>>& restoring,
                                                                   const WrittenFiles& written)
{
    const std::set<QUuid> tombstones = effectiveTombstones(model, archive, restoring);
    const ClipboardExpiry expiry = model.expiry();
    QSet<QUuid> local;
    for (const ClipboardRecord& item : model.items_)
        local.insert(item.id);

    std::vector<PayloadFile> files;
    for (const CloudClipboardRecord& record : archive.records) {
        if (!record.payload || !isCapturedKind(record.kind) || tombstones.count(record.id) ||
            local.contains(record.id) || written.contains(record.id) || expiry.removes(record.createdAt, record.isPinned))
            continue;
        const QString name = uuidText(record.id) + QLatin1Char('.') + payloadExtension(record.kind);
        files.push_back(PayloadFile{record.id, model.folder_ + QLatin1Char('/') + name, *record.payload});
    }
    return files;
}

QCoro::Task<MergeResult> ClipboardHistoryBackup::Merge::merge(QPointer<ClipboardModel> model, CloudClipboardArchive archive,
                                                     std::optional<QSet<QUuid>> restoring, std::stop_token stop)
{
    WrittenFiles written;
    for (;;) {
        if (!model || !model->storageIsReady_) {
            removeFiles(written.values());
            co_return mergeFailure(historyNotWritable());
        }
        if (stop.stop_requested()) {
            removeFiles(written.values());
            co_return mergeFailure(mergeStopped());
        }
        Application application = apply(*model, archive, restoring, written);
        if (application.result)
            co_return *application.result;
        if (application.applied) {
            auto saving = showWhenSaved(model, std::move(*application.applied), restoring.has_value(), written);
            std::optional<MergeResult> shown = co_await std::move(saving);
            if (shown)
                co_return *shown;
            continue;
        }

        // A restored item keeps its identifier, so its new file may carry the name of
        // one still queued for deletion: let those deletions finish first.
        // WORKAROUND(g++ 12): the work and the task are named before they are awaited
        // (see runOffGuiThread).
        auto writeFiles = [files = std::move(application.missingFiles), deleter = model->payloadDeleter_] {
            deleter->waitUntilIdle();
            return writePayloadFiles(files);
        };
        auto writingTask = runOffGuiThread(std::move(writeFiles));
        PayloadWriting writing = co_await std::move(writingTask);
        for (auto file = writing.written.cbegin(); file != writing.written.cend(); ++file)
            written.insert(file.key(), file.value());
        if (writing.error) {
            removeFiles(written.values());
            co_return mergeFailure(ClipboardCloudMergeError{*writing.error});
        }
    }
}

ClipboardHistoryBackup::Merge::Application ClipboardHistoryBackup::Merge::apply(ClipboardModel& model,
                                                              const CloudClipboardArchive& archive,
                                                              const std::optional<QSet<QUuid>>& restoring,
                                                              const WrittenFiles& written)
{
    const auto finish = [&](MergeResult result) {
        removeUnkept(written, {});
        Application application;
        application.result = std::move(result);
        return application;
    };

    QHash<QUuid, std::size_t> local;
    for (std::size_t i = 0; i < model.items_.size(); ++i)
        local.insert(model.items_[i].id, i);
    // A new record the expiry would remove at once does not come in: the expiry is this
    // history's retention, and the item stays on Drive for the computers that keep it.
    const ClipboardExpiry expiry = model.expiry();
    const auto expires = [&expiry](const CloudClipboardRecord& record) {
        return expiry.removes(record.createdAt, record.isPinned);
    };

    // A restore may not grow the history beyond its limit (checked again here: the
    // history may have grown while the payloads were written).
    std::size_t newRecords = 0;
    if (restoring) {
        for (const CloudClipboardRecord& record : archive.records)
            if (!local.contains(record.id) && isCapturedKind(record.kind) && !expires(record))
                ++newRecords;
        if (newRecords + model.items_.size() > restoredHistoryCeiling)
            return finish(mergeFailure(unsupportedArchive()));
    }

    Application application;
    application.missingFiles = payloadFilesToWrite(model, archive, restoring, written);
    if (!application.missingFiles.empty())
        return application;

    // Every payload is sealed; from here on the history changes in one step.
    const std::set<QUuid> tombstones = effectiveTombstones(model, archive, restoring);
    std::vector<std::size_t> pinned;
    std::vector<ClipboardRecord> added;
    QSet<QString> kept;
    for (const CloudClipboardRecord& record : archive.records) {
        if (tombstones.count(record.id))
            continue; // deletions win over copies
        if (const auto found = local.constFind(record.id); found != local.cend()) {
            if (record.isPinned)
                pinned.push_back(*found);
            continue; // the local item keeps its content, time and source
        }
        // A newer version's item stays on Drive, where every round keeps it, until a
        // version that knows its kind restores it.
        if (!isCapturedKind(record.kind) || expires(record))
            continue;
        std::optional<QString> dataFile;
        if (record.payload) {
            const QString path = written.value(record.id);
            kept.insert(path);
            dataFile = path.mid(model.folder_.size() + 1);
        }
        added.push_back(ClipboardRecord{record.id, record.kind, record.preview, record.createdAt, dataFile,
                                        record.isPinned, record.sourceApp});
    }

    // The merged history is built in place by the history's own rules, then the shown
    // one is put back until its index is saved (nothing runs in between).
    std::vector<ClipboardRecord> shownItems = model.items_;
    const std::set<QUuid> shownTombstones = model.deletedRecordIDs_;
    const int shownLimit = model.maximumItems_;
    QStringList shownDeletions = std::exchange(model.pendingPayloadDeletions_, {});

    model.deletedRecordIDs_ = tombstones;
    if (restoring) {
        const int needed = static_cast<int>(newRecords + model.items_.size());
        model.maximumItems_ = std::max(model.maximumItems_, needed);
    }
    for (const std::size_t position : pinned)
        model.items_[position].isPinned = true;
    // Local items that are tombstones now go, and their files with them.
    for (const ClipboardRecord& item : model.items_)
        if (tombstones.count(item.id))
            model.deletePayloadLater(item);
    std::erase_if(model.items_, [&](const ClipboardRecord& item) { return tombstones.count(item.id) > 0; });
    model.items_.insert(model.items_.end(), std::make_move_iterator(added.begin()),
                        std::make_move_iterator(added.end()));
    model.sortItems();
    model.trimToLimit();

    Applied applied;
    applied.items = std::exchange(model.items_, std::move(shownItems));
    applied.tombstones = std::exchange(model.deletedRecordIDs_, shownTombstones);
    applied.limit = std::exchange(model.maximumItems_, shownLimit);
    applied.deletions = std::exchange(model.pendingPayloadDeletions_, std::move(shownDeletions));
    applied.kept = std::move(kept);
    applied.ticket = ++model.lastSaveTicket_;
    // Files go only once the shown history no longer names them; the tombstones it takes
    // are stored before its index.
    model.writer_->saveIndex(applied.items, model.indexPath_, {}, applied.ticket, {},
                             ClipboardModel::identifiersOf(applied.items, applied.tombstones));
    application.applied = std::move(applied);
    return application;
}

QCoro::Task<std::optional<MergeResult>> ClipboardHistoryBackup::Merge::showWhenSaved(QPointer<ClipboardModel> model,
                                                                            Applied applied, bool restoring,
                                                                            WrittenFiles written)
{
    // The merged history's pinned and deleted identifiers went into the user defaults on the
    // writer's worker, ahead of its index (the file is synced, which would stall the GUI
    // thread). WORKAROUND(g++ 12): the work and the task are named before they are awaited
    // (see runOffGuiThread).
    auto waitWork = [writer = model->writer_, ticket = applied.ticket] {
        writer->waitUntilIdle();
        return writer->lastSavedTicket() == ticket;
    };
    auto waiting = runOffGuiThread(std::move(waitWork));
    const bool saved = co_await std::move(waiting);
    // A store that went away wrote what it was handed before it ended; the files stay
    // for the index that may name them.
    if (!model)
        co_return mergeFailure(historyNotWritable());
    // A history a later save replaced is not shown: that save stored its own identifiers.
    const bool shown = saved && model->storageIsReady_ && model->lastSaveTicket_ == applied.ticket;
    if (shown) {
        model->items_ = std::move(applied.items);
        model->forgetRemovedItems();
        model->deletedRecordIDs_ = std::move(applied.tombstones);
        model->maximumItems_ = applied.limit;
    }
    model->takeSaveOutcomes();
    if (!shown) {
        if (model->storageIsReady_ && model->lastSaveTicket_ != applied.ticket)
            co_return std::nullopt; // a later save of the shown history replaced this one: start over
        // The index could not be written (the store saves again later, without the merge)
        // or the store is locked: the index on disk is the one from before.
        removeUnkept(written, {});
        co_return mergeFailure(historyNotWritable());
    }
    if (restoring) {
        Settings::write(UserDefaults::standard(), Settings::maximumItems, model->maximumItems_);
    }
    Q_EMIT model->itemsChanged();
    removeUnkept(written, applied.kept);
    if (applied.deletions.isEmpty())
        co_return MergeResult{};

    // The files of items the merge removed go with the next save, which is awaited too,
    // so they are gone once the merge is over.
    model->pendingPayloadDeletions_.append(applied.deletions);
    model->requestSave();
    auto deletionWork = [writer = model->writer_] {
        writer->waitUntilIdle();
        return true;
    };
    auto deleting = runOffGuiThread(std::move(deletionWork));
    (void)co_await std::move(deleting);
    if (model)
        model->takeSaveOutcomes();
    co_return MergeResult{};
}

QCoro::Task<Expected<std::vector<CloudClipboardRecord>, ClipboardSecureStorageError>>
ClipboardHistoryBackup::makeCloudRecords(std::vector<ClipboardRecord> records)
{
    using Result = Expected<std::vector<CloudClipboardRecord>, ClipboardSecureStorageError>;
    struct Source final {
        CloudClipboardRecord record;
        std::optional<QString> dataFile;
        std::optional<QString> path; // none for a payload name that is not a history file
    };
    std::vector<Source> sources;
    sources.reserve(records.size());
    for (const ClipboardRecord& item : records) {
        Source source;
        source.record = CloudClipboardRecord{item.id,       item.kind,      item.preview, item.createdAt,
                                             item.isPinned, item.sourceApp, std::nullopt};
        source.dataFile = item.dataFile;
        source.path = model_.payloadPath(item);
        sources.push_back(std::move(source));
    }

    // WORKAROUND(g++ 12): the work and the task are named before they are awaited
    // (see runOffGuiThread).
    auto openPayloads = [sources = std::move(sources), reader = model_.payloadReader()]() mutable -> Result {
        std::vector<CloudClipboardRecord> made;
        made.reserve(sources.size());
        for (Source& source : sources) {
            if (source.dataFile) {
                if (!source.path)
                    return unexpected(ClipboardSecureStorageError::fileSystem(
                        FileError{FileError::Step::open, ENOENT, *source.dataFile}));
                auto payload = reader(*source.path);
                if (!payload)
                    return unexpected(payload.error());
                source.record.payload = std::move(payload.value());
            }
            made.push_back(std::move(source.record));
        }
        return made;
    };
    auto opening = runOffGuiThread(std::move(openPayloads));
    auto opened = co_await std::move(opening);
    co_return opened;
}

QCoro::Task<Expected<void, ClipboardCloudMergeError>> ClipboardHistoryBackup::mergeCloudBackup(QByteArray archive,
                                                                                             std::stop_token stop)
{
    const QPointer<ClipboardModel> self(&model_);
    MergeTurn turn;
    const QFuture<void> previous = std::exchange(mergeTurn_, turn.future());
    co_await qCoro(previous).waitForFinished();

    // WORKAROUND(g++ 12): the work and the task are named before they are awaited
    // (see runOffGuiThread).
    auto read = [bytes = std::move(archive)] { return acceptArchive(bytes); };
    auto reading = runOffGuiThread(std::move(read));
    AcceptedArchive accepted = co_await std::move(reading);
    if (accepted.error)
        co_return mergeFailure(*accepted.error);
    // WORKAROUND(g++ 12): the merge task is named before it is awaited, so none of its
    // arguments is built inside the co_await expression (see runOffGuiThread).
    auto merging = Merge::merge(self, std::move(*accepted.archive), std::nullopt, std::move(stop));
    co_return co_await std::move(merging);
}

QCoro::Task<Expected<void, ClipboardCloudMergeError>>
ClipboardHistoryBackup::restoreCloudRecords(std::vector<CloudClipboardRecord> records, std::stop_token stop)
{
    // This object is the store's: it lives exactly as long as `self`.
    const QPointer<ClipboardModel> self(&model_);
    MergeTurn turn;
    const QFuture<void> previous = std::exchange(mergeTurn_, turn.future());
    co_await qCoro(previous).waitForFinished();
    if (!self)
        co_return mergeFailure(historyNotWritable());

    QSet<QUuid> ids;
    for (const CloudClipboardRecord& record : records)
        ids.insert(record.id);
    if (static_cast<std::size_t>(ids.size()) != records.size())
        co_return mergeFailure(unsupportedArchive());
    std::size_t newRecords = 0;
    {
        QSet<QUuid> local;
        for (const ClipboardRecord& item : self->items())
            local.insert(item.id);
        for (const QUuid& id : std::as_const(ids))
            if (!local.contains(id))
                ++newRecords;
    }
    if (newRecords + self->items().size() > restoredHistoryCeiling)
        co_return mergeFailure(unsupportedArchive());

    const qsizetype restoredCount = static_cast<qsizetype>(records.size());
    // WORKAROUND(g++ 12): a braced temporary inside a co_await expression is miscompiled,
    // so the archive is built in statements of its own.
    CloudClipboardArchive archive;
    archive.records = std::move(records);
    // WORKAROUND(g++ 12): as above, the merge task is named before it is awaited.
    auto merging = Merge::merge(self, std::move(archive), std::move(ids), std::move(stop));
    const MergeResult merged = co_await std::move(merging);
    if (!merged)
        co_return merged;
    if (self)
        self->setMessage(restoredCount == 1 ? englishMessage("Restored %lld item from Google Drive", restoredCount)
                                            : englishMessage("Restored %lld items from Google Drive", restoredCount));
    co_return merged;
}

} // namespace kelmar
