// What the views do with the history: expiry, pins, removal, clearing, copying
// back, full texts, edited texts, search and storage figures.
#include "history/clipboard_model.h"

#include "history/clipboard_capture.h"
#include "history/clipboard_kind_handler.h"
#include "platform/image_decode_limit.h"
#include "platform/log_categories.h"
#include "platform/message_format.h"
#include "platform/pasteboard.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

#include <QFile>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <sys/stat.h>

namespace kelmar {
namespace {

// Gives a text payload to `take` a piece at a time when it is a sealed file, so that a
// very long text is never held whole; a payload still on its way to disk whole. False
// when it cannot be read, is no sealed file (a history of the earlier layout is sealed
// as it loads, so a file without the marker is damaged) or fails its tag: what `take`
// got is then unproven and must be dropped.
bool readTextPayloadInPieces(const QString& path, const std::weak_ptr<ClipboardHistoryWriter>& writer,
                             const std::function<void(QByteArrayView)>& take)
{
    if (const auto held = writer.lock())
        if (const auto pending = held->pendingPayload(path)) {
            take(*pending);
            return true;
        }
    const auto pieces = ClipboardSecureStorage::readInPieces(path, take);
    return pieces && *pieces == ClipboardSecureStorage::PieceReading::opened;
}

qint64 fileSize(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return static_cast<qint64>(info.st_size);
}

} // namespace

ClipboardExpiry ClipboardModel::expiry() const
{
    return ClipboardExpiry::at(now(), Settings::read(*ownSettings_, Settings::deleteAfter30Days));
}

void ClipboardModel::removeExpiredItems()
{
    const ClipboardExpiry current = expiry();
    lastExpirationSweep_ = now();
    if (!current.cutoff)
        return scheduleExpiry();

    std::set<QUuid> expired;
    for (const ClipboardRecord& record : items_)
        if (current.removes(record.createdAt, record.isPinned))
            expired.insert(record.id);
    if (expired.empty())
        return scheduleExpiry();

    // The expiry is this computer's retention, not a deletion: no tombstone, so other
    // computers keep what their users kept (a merge keeps these items from coming back).
    for (const ClipboardRecord& record : items_)
        if (expired.count(record.id))
            deletePayloadLater(record);
    emptyFullImageCache();
    std::erase_if(items_, [&](const ClipboardRecord& record) { return expired.count(record.id) > 0; });
    // Not counted as lost if the program ends first: the next start sweeps them again.
    const bool saved = saveChange(false);
    Q_EMIT itemsChanged();
    if (!saved)
        return; // the status says what waits to be saved, and why
    setMessage(expired.size() == 1 ? englishMessage("Removed %lld clipboard item older than 30 days", expired.size())
                                   : englishMessage("Removed %lld clipboard items older than 30 days", expired.size()));
}

void ClipboardModel::scheduleExpiry()
{
    if (!expiryTimer_)
        return;
    std::optional<Timestamp> oldest;
    if (storageIsReady_ && expiry().cutoff)
        for (const ClipboardRecord& record : items_)
            if (!record.isPinned && (!oldest || record.createdAt < *oldest))
                oldest = record.createdAt;
    if (!oldest) {
        expiryTimer_->stop();
        return;
    }
    // The sweep runs just after the oldest item turns 30 days old; at most an hour ahead,
    // since the clock timers run on stands still while the computer sleeps.
    constexpr double longestWaitSeconds = 3600.0;
    const double seconds = oldest->secondsSinceReferenceDate + expiryAgeSeconds - now().secondsSinceReferenceDate;
    const double wait = std::clamp(seconds, 0.0, longestWaitSeconds);
    expiryTimer_->start(static_cast<int>(std::ceil(wait * 1000.0)) + 1);
}

void ClipboardModel::togglePin(ClipboardRecord record)
{
    const auto found = std::find_if(items_.begin(), items_.end(),
                                    [&](const ClipboardRecord& item) { return item.id == record.id; });
    if (found == items_.end())
        return;
    found->isPinned = !found->isPinned;
    const bool pinned = found->isPinned;
    sortItems();
    const bool saved = saveChange(true);
    Q_EMIT itemsChanged();
    if (!saved)
        return; // the status says what waits to be saved, and why
    setMessage(pinned ? KELMAR_MESSAGE("Pinned item saved at the top") : KELMAR_MESSAGE("Item unpinned"));
}

void ClipboardModel::remove(ClipboardRecord record)
{
    std::erase_if(items_, [&](const ClipboardRecord& item) { return item.id == record.id; });
    deletedRecordIDs_.insert(record.id);
    emptyFullImageCache();
    deletePayloadLater(record);
    const bool saved = saveChange(true);
    Q_EMIT itemsChanged();
    if (!saved)
        return; // the status says what waits to be saved, and why
    setMessage(KELMAR_MESSAGE("Clipboard item removed"));
}

void ClipboardModel::clearAll()
{
    const bool keepPinned = Settings::read(UserDefaults::standard(), Settings::preservePinnedOnClearAll);
    std::set<QUuid> cleared;
    for (const ClipboardRecord& record : items_) {
        if (keepPinned && record.isPinned)
            continue;
        deletePayloadLater(record);
        cleared.insert(record.id);
    }
    if (!cleared.empty())
        emptyFullImageCache();
    deletedRecordIDs_.insert(cleared.begin(), cleared.end());
    std::erase_if(items_, [&](const ClipboardRecord& record) { return cleared.count(record.id) > 0; });
    const bool saved = saveChange(!cleared.empty());
    Q_EMIT itemsChanged();
    if (!saved)
        return; // the status says what waits to be saved, and why
    setMessage(keepPinned ? KELMAR_MESSAGE("Clipboard history cleared; pinned items kept")
                          : KELMAR_MESSAGE("Clipboard history cleared"));
}

std::optional<PasteboardContent> ClipboardModel::copyBackContent(const ClipboardRecord& record)
{
    const ClipboardKindHandler& handler = handlerFor(record.kind);
    if (!handler.copiesBack()) {
        // Its content is in a form only a newer version knows.
        setMessage(KELMAR_MESSAGE("This item was saved by a newer version of Kelmar Clipboard and cannot be copied back."));
        return std::nullopt;
    }
    // An item without a payload file has none to read; one whose file does not open, or
    // does not read as its kind, is not copied (its preview is no stand-in for it).
    const auto path = payloadPath(record);
    std::optional<QByteArray> payload;
    if (path) {
        auto opened = openHistoryFile(*path);
        if (opened)
            payload = std::move(opened.value());
    }
    std::optional<PasteboardContent> content =
        path && !payload ? std::nullopt : handler.copyBackContent(payload, record.preview);
    if (!content) {
        setMessage(KELMAR_MESSAGE(
            "Could not copy this item back to the clipboard because its saved content could not be read."));
        return std::nullopt;
    }
    // A picture beyond the decoding limit is not copied back (nothing of it is decoded): a
    // program pasting it would decode it whole.
    if (content->imageBytes && !ImageDecodeLimit::admitsEncoded(*content->imageBytes)) {
        qCWarning(lcHistory, "Copy-back refused: the image's stated size is beyond the decoding limit");
        setMessage(KELMAR_MESSAGE("This image is too large to copy back to the clipboard."));
        return std::nullopt;
    }
    return content;
}

bool ClipboardModel::restore(ClipboardRecord record, bool playSound)
{
    // Read what goes on the clipboard first: an item whose content cannot be read
    // changes nothing, neither the clipboard nor the item's time and place.
    const std::optional<PasteboardContent> content = copyBackContent(record);
    if (!content)
        return false;

    const auto found = std::find_if(items_.begin(), items_.end(),
                                    [&](const ClipboardRecord& item) { return item.id == record.id; });
    if (found != items_.end()) {
        found->createdAt = now();
        sortItems();
        save();
        Q_EMIT itemsChanged();
    }

    pasteboard_.write(*content);
    // Our own write is not a new copy for the capture.
    capture_->noteOwnWrite();

    setMessage(KELMAR_MESSAGE("Copied back to clipboard"));
    if (playSound)
        playCopySoundIfEnabled();
    return true;
}

bool ClipboardModel::copyAsPlainText(ClipboardRecord record)
{
    const std::optional<PasteboardContent> content = copyBackContent(record);
    if (!content)
        return false;
    // A kind without text (a picture), or rich text whose text does not read, has none
    // to give.
    if (!content->text) {
        setMessage(KELMAR_MESSAGE(
            "Could not copy this item back to the clipboard because its saved content could not be read."));
        return false;
    }
    pasteboard_.writeText(*content->text);
    capture_->noteOwnWrite();
    return true;
}

QString ClipboardModel::fullText(const ClipboardRecord& record) const
{
    return readFullText(record, payloadPath(record), payloadReader());
}

QString ClipboardModel::readFullText(const ClipboardRecord& record, const std::optional<QString>& path,
                                     ClipboardPayloadReader readPayload)
{
    if (!isCapturedKind(record.kind))
        return record.localizedPreview();
    if (isTextKind(record.kind) && path) {
        if (const auto payload = readPayload(*path))
            if (auto text = handlerFor(record.kind).plainText(*payload))
                return *text;
    }
    return record.preview;
}

QCoro::Task<QString> ClipboardModel::loadFullText(ClipboardRecord record) const
{
    // Everything the worker needs is copied here, on the GUI thread.
    auto read = [record, path = payloadPath(record), reader = payloadReader()] {
        return readFullText(record, path, reader);
    };
    QFuture<QString> future = QtConcurrent::run(std::move(read));
    co_return co_await future;
}

QCoro::Task<ClipboardTextStart> ClipboardModel::loadTextStart(ClipboardRecord record, qsizetype length) const
{
    auto read = [record, length, path = payloadPath(record), writer = std::weak_ptr<ClipboardHistoryWriter>(writer_),
                 reader = payloadReader()] {
        std::optional<ClipboardTextStart> start;
        if (path && kindTraits(record.kind).isUtf8Payload) {
            ClipboardTextStartGatherer gatherer(length);
            if (readTextPayloadInPieces(*path, writer, [&gatherer](QByteArrayView piece) { gatherer.add(piece); }))
                start = gatherer.finish();
        } else if (path && isTextKind(record.kind)) {
            if (const auto payload = reader(*path))
                start = ClipboardTextStart::of(record.kind, *payload, length);
        }
        return start.value_or(ClipboardTextStart{readFullText(record, std::nullopt, reader), true});
    };
    QFuture<ClipboardTextStart> future = QtConcurrent::run(std::move(read));
    co_return co_await future;
}

QCoro::Task<std::optional<ClipboardTextCounts>> ClipboardModel::loadTextCounts(ClipboardRecord record) const
{
    auto count = [record, path = payloadPath(record), writer = std::weak_ptr<ClipboardHistoryWriter>(writer_),
                  reader = payloadReader()]() -> std::optional<ClipboardTextCounts> {
        if (path && kindTraits(record.kind).isUtf8Payload) {
            ClipboardUtf8TextCounter counter;
            if (!readTextPayloadInPieces(*path, writer, [&counter](QByteArrayView piece) { counter.add(piece); }))
                return std::nullopt;
            return counter.finish();
        }
        return ClipboardTextCounts::of(readFullText(record, path, reader));
    };
    QFuture<std::optional<ClipboardTextCounts>> future = QtConcurrent::run(std::move(count));
    co_return co_await future;
}

QCoro::Task<std::optional<QByteArray>> ClipboardModel::loadPayload(ClipboardRecord record) const
{
    const auto path = payloadPath(record);
    if (!path)
        co_return std::nullopt;
    auto read = [path = *path, reader = payloadReader()]() -> std::optional<QByteArray> {
        auto bytes = reader(path);
        if (!bytes)
            return std::nullopt;
        return std::move(bytes.value());
    };
    QFuture<std::optional<QByteArray>> future = QtConcurrent::run(std::move(read));
    co_return co_await future;
}

void ClipboardModel::saveEditedText(const QString& text)
{
    if (text.isEmpty())
        return;
    // The editor's save is one deliberate act: it returns once it is on disk.
    addItem(ClipboardKind::text, ClipboardCapture::clean(text), std::nullopt, text, payloadExtension(ClipboardKind::text));
    waitForSaves();
}

std::vector<ClipboardRecord> ClipboardModel::filteredItems() const
{
    if (search_.isEmpty())
        return items_;
    std::vector<ClipboardRecord> matches;
    for (const std::size_t position : filteredPositions())
        matches.push_back(items_[position]);
    return matches;
}

std::vector<std::size_t> ClipboardModel::filteredPositions() const
{
    std::vector<std::size_t> matches;
    if (search_.isEmpty()) {
        matches.resize(items_.size());
        std::iota(matches.begin(), matches.end(), std::size_t(0));
        return matches;
    }
    std::array<bool, clipboardKindCount> titleMatches{};
    for (const ClipboardKind kind : allClipboardKinds)
        titleMatches[kindIndex(kind)] = title(kind).contains(search_, Qt::CaseInsensitive);

    const QString needle = ClipboardSearchIndex::folded(search_);
    searchIndex_.prune(items_);
    for (std::size_t position = 0; position < items_.size(); ++position) {
        const ClipboardRecord& record = items_[position];
        // An unsupported item shows its title only, and is found by it only.
        if (titleMatches[kindIndex(record.kind)] ||
            (isCapturedKind(record.kind) && searchIndex_.previewContains(record, needle)))
            matches.push_back(position);
    }
    return matches;
}

QCoro::Task<ClipboardStorageUsage> ClipboardModel::loadStorageUsage() const
{
    std::vector<std::pair<ClipboardKind, QString>> files;
    files.reserve(items_.size());
    for (const ClipboardRecord& record : items_) {
        if (auto path = payloadPath(record))
            files.emplace_back(record.kind, std::move(*path));
    }
    auto measure = [files = std::move(files), index = indexPath_] {
        ClipboardStorageUsage usage;
        for (const auto& [kind, path] : files) {
            const qint64 size = fileSize(path);
            usage.add(kindTraits(kind).storageGroup, size);
        }
        usage.indexBytes = fileSize(index);
        return usage;
    };
    QFuture<ClipboardStorageUsage> future = QtConcurrent::run(std::move(measure));
    co_return co_await future;
}

ClipboardStorageUsage ClipboardModel::storageUsage() const
{
    ClipboardStorageUsage usage;
    for (const ClipboardRecord& record : items_) {
        const auto path = payloadPath(record);
        if (!path)
            continue;
        const qint64 size = fileSize(*path);
        usage.add(kindTraits(record.kind).storageGroup, size);
    }
    usage.indexBytes = fileSize(indexPath_);
    return usage;
}

} // namespace kelmar
