#include "drive/clipboard_drive_delta_files.h"

#include "drive/clipboard_drive_record_limits.h"
#include "drive/clipboard_drive_upload_policy.h"
#include "drive/drive_file_client.h"
#include "history/cloud_clipboard_archive_files.h"
#include "platform/log_categories.h"
#include "platform/off_gui_thread.h"

#include <algorithm>
#include <limits>

namespace kelmar {
namespace {

const QString deletionsName = ClipboardDriveUploadPolicy::deletionsFileName();

// The account this work was for was disconnected or switched: nothing of it is kept.
SyncError operationEnded()
{
    return SyncError(SyncError::Kind::signInCancelled);
}

} // namespace

std::optional<QUuid> ClipboardDriveDeltaFiles::deltaRecordID(const ClipboardDriveBackup& file)
{
    return CloudClipboardArchiveFiles::recordIDFromDeltaFileName(file.name);
}

bool ClipboardDriveDeltaFiles::matches(const ClipboardDriveBackup& a, const ClipboardDriveBackup& b)
{
    return a.id == b.id && a.modifiedTime == b.modifiedTime && a.size == b.size;
}

QCoro::Task<Expected<std::optional<QByteArray>, SyncError>> ClipboardDriveDeltaFiles::downloadFile(DriveFileClient& client,
                                                                                                  ClipboardDriveBackup file)
{
    if (!DriveBackupFileSize::admitsListedSize(file.size)) {
        qCWarning(lcDrive).noquote() << "The backup file" << file.name << "is listed at" << *file.size
                                     << "bytes, past the largest backup file; it is not downloaded";
        co_return unexpected(SyncError(SyncError::Kind::backupTooLarge));
    }
    auto downloading = client.downloadBackup(file.id, DriveBackupFileSize::largestFileBytes);
    co_return co_await std::move(downloading);
}

QCoro::Task<Expected<CloudClipboardArchive, SyncError>> ClipboardDriveDeltaFiles::decodeArchiveOffGuiThread(QByteArray bytes)
{
    // WORKAROUND(g++ 12): the work and the task are named before they are awaited
    // (see runOffGuiThread).
    auto work = [bytes]() -> Expected<CloudClipboardArchive, SyncError> {
        auto archive = CloudClipboardArchive::decode(bytes);
        // A damaged document is reported with the decoder's own words; only one that
        // reads but breaks the readers' rules is an invalid backup.
        if (!archive)
            return unexpected(SyncError(SyncError::Kind::decoding, archive.error().description()));
        if (!archive->isValid())
            return unexpected(SyncError(SyncError::Kind::invalidBackup));
        return std::move(*archive);
    };
    auto decoding = runOffGuiThread(std::move(work));
    auto result = co_await std::move(decoding);
    co_return result;
}

QCoro::Task<QByteArray> ClipboardDriveDeltaFiles::encodeArchiveOffGuiThread(CloudClipboardArchive archive)
{
    auto work = [archive = std::move(archive)] { return archive.encoded(); };
    auto encoding = runOffGuiThread(std::move(work));
    auto result = co_await std::move(encoding);
    co_return result;
}

QCoro::Task<Expected<void, SyncError>> ClipboardDriveDeltaFiles::refresh(DriveFileClient& client)
{
    auto listed = co_await client.listDeltaFiles();
    if (!listed)
        co_return unexpected(listed.error());
    if (client.operationEnded())
        co_return unexpected(operationEnded());
    qint64 total = 0;
    for (const ClipboardDriveBackup& file : *listed) {
        bool ok = false;
        const qint64 size = file.size.value_or(QStringLiteral("0")).toLongLong(&ok);
        // The server's figures: a negative or absurd size must not wrap the total.
        if (ok && size > 0)
            total = size > std::numeric_limits<qint64>::max() - total ? std::numeric_limits<qint64>::max() : total + size;
    }
    deltaFiles_ = std::move(*listed);
    deltaStorageBytes_ = total;
    co_return {};
}

QList<ClipboardDriveBackup> ClipboardDriveDeltaFiles::deletionsFiles() const
{
    // One that came damaged is read again each time: while it cannot be read no backed-up
    // record comes into a history, and the damage may have been the transfer's. One that
    // reads as a later version's, or is listed too large, is what it is until it changes.
    QList<ClipboardDriveBackup> files;
    for (const ClipboardDriveBackup& file : deltaFiles_)
        if (file.name == deletionsName && (!isUnreadable(file) || damagedDeletionsFiles_.contains(file.id)))
            files.append(file);
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    return files;
}

QList<ClipboardDriveBackup> ClipboardDriveDeltaFiles::unreadableDeletionsFiles() const
{
    QList<ClipboardDriveBackup> files;
    for (const ClipboardDriveBackup& file : deltaFiles_)
        if (file.name == deletionsName && isUnreadable(file))
            files.append(file);
    return files;
}

QCoro::Task<Expected<QSet<QUuid>, SyncError>> ClipboardDriveDeltaFiles::loadDeletedIDs(DriveFileClient& client)
{
    QSet<QUuid> ids;
    QList<ReadDeletionsFile> read;
    // WORKAROUND(g++ 12): a temporary that a range-for walks does not survive a
    // co_await in the loop body, so the list is held in a named local.
    const QList<ClipboardDriveBackup> files = deletionsFiles();
    for (const ClipboardDriveBackup& file : files) {
        // The same revision of a file read before holds the same tombstones.
        const auto known = std::find_if(readDeletionsFiles_.cbegin(), readDeletionsFiles_.cend(),
                                        [&file](const ReadDeletionsFile& each) { return matches(each.file, file); });
        if (known != readDeletionsFiles_.cend()) {
            ids.unite(known->deletedIDs);
            read.append(*known);
            continue;
        }
        auto bytes = co_await downloadFile(client, file);
        if (!bytes && isUnreadableFileError(bytes.error()) && !client.operationEnded()) {
            markUnreadable(file, bytes.error().description());
            continue;
        }
        if (!bytes)
            co_return unexpected(bytes.error());
        if (!bytes->has_value())
            co_return unexpected(SyncError(SyncError::Kind::invalidBackup));
        auto decoding = decodeArchiveOffGuiThread(**bytes);
        auto archive = co_await std::move(decoding);
        if (!archive && isUnreadableFileError(archive.error()) && !client.operationEnded()) {
            markUnreadable(file, archive.error().description());
            if (archive.error().kind() == SyncError::Kind::decoding)
                damagedDeletionsFiles_.insert(file.id);
            continue;
        }
        if (!archive)
            co_return unexpected(archive.error());
        ids.unite(archive->deletedIDs);
        read.append(ReadDeletionsFile{file, archive->deletedIDs});
        unreadableFiles_.remove(file.id);
        damagedDeletionsFiles_.remove(file.id);
    }
    if (client.operationEnded())
        co_return unexpected(operationEnded());
    cachedDeltaDeletedIDs_ = ids;
    readDeletionsFiles_ = std::move(read);
    knowsDeletedIDs_ = true;
    co_return ids;
}

QCoro::Task<Expected<void, SyncError>> ClipboardDriveDeltaFiles::saveDeletedIDs(DriveFileClient& client, QSet<QUuid> ids)
{
    // What every deletions file listed holds is kept: the new one holds all of it.
    auto loading = loadDeletedIDs(client);
    const auto stored = co_await std::move(loading);
    if (!stored)
        co_return unexpected(stored.error());
    QSet<QUuid> all = ids;
    all.unite(*stored);
    if (all == *stored)
        co_return {};
    // Never written over: another computer's slower write of the same file, checked
    // before this one, could land after it and drop these tombstones. A new file holds
    // them all; the ones it holds go to the trash in a later round that lists it.
    CloudClipboardArchive archive;
    archive.deletedIDs = all;
    auto encoding = encodeArchiveOffGuiThread(std::move(archive));
    const QByteArray data = co_await std::move(encoding);
    auto created = co_await client.createBackup(data, deletionsName, true);
    if (!created)
        co_return unexpected(created.error());
    if (client.operationEnded())
        co_return unexpected(operationEnded());
    cachedDeltaDeletedIDs_ = std::move(all);
    knowsDeletedIDs_ = true;
    co_return {};
}

QCoro::Task<Expected<void, SyncError>> ClipboardDriveDeltaFiles::trashHeldDeletionsFiles(DriveFileClient& client)
{
    // Only files of the last listing that were read since: each holds what it held then.
    QList<ReadDeletionsFile> listed;
    for (const ReadDeletionsFile& each : std::as_const(readDeletionsFiles_))
        if (std::any_of(deltaFiles_.cbegin(), deltaFiles_.cend(), [&each](const auto& file) { return matches(file, each.file); }))
            listed.append(each);
    if (listed.size() < 2)
        co_return {};
    std::vector<ClipboardDriveFileOrder> ids;
    std::vector<CloudClipboardArchive> archives;
    for (const ReadDeletionsFile& each : std::as_const(listed)) {
        ids.push_back({each.file.modifiedTime.value_or(QString()), each.file.id});
        CloudClipboardArchive archive;
        archive.deletedIDs = each.deletedIDs;
        archives.push_back(std::move(archive));
    }
    std::vector<const CloudClipboardArchive*> pointers;
    for (const CloudClipboardArchive& archive : archives)
        pointers.push_back(&archive);
    const std::optional<std::size_t> kept = holderOfAll(ids, pointers);
    if (!kept)
        co_return {};
    // The one kept must still be live as read: a listing that lags behind may show one
    // trashed since, and the others are then the only copies of what they hold.
    auto checkingKept = client.fileRevision(listed.at(static_cast<qsizetype>(*kept)).file.id);
    const auto keptNow = co_await std::move(checkingKept);
    if (!keptNow)
        co_return unexpected(keptNow.error());
    if (client.operationEnded())
        co_return unexpected(operationEnded());
    if (keptNow->trashed || !matches(keptNow->file, listed.at(static_cast<qsizetype>(*kept)).file))
        co_return {};
    for (qsizetype index = 0; index < listed.size(); ++index) {
        if (static_cast<std::size_t>(index) == *kept)
            continue;
        // Only while it is still the revision read: an older version writes it in place.
        auto reading = client.fileRevision(listed.at(index).file.id);
        const auto revision = co_await std::move(reading);
        if (!revision)
            co_return unexpected(revision.error());
        if (!matches(revision->file, listed.at(index).file))
            continue;
        auto trashing = client.trashFile(listed.at(index).file);
        const auto trashed = co_await std::move(trashing);
        if (!trashed)
            co_return unexpected(trashed.error());
        if (client.operationEnded())
            co_return unexpected(operationEnded());
    }
    co_return {};
}

QString ClipboardDriveDeltaFiles::UnloadedFiles::names() const
{
    QStringList names;
    for (const QList<ClipboardDriveBackup>* list : {&failed, &unreadable})
        for (const ClipboardDriveBackup& file : *list)
            names.append(file.name);
    const qsizetype shown = 3;
    if (names.size() > shown) {
        names.resize(shown);
        names.append(QStringLiteral("…"));
    }
    return names.join(QStringLiteral(", "));
}

bool ClipboardDriveDeltaFiles::isUnreadable(const ClipboardDriveBackup& file) const
{
    const auto found = unreadableFiles_.constFind(file.id);
    return found != unreadableFiles_.cend() && matches(*found, file);
}

void ClipboardDriveDeltaFiles::markUnreadable(const ClipboardDriveBackup& file, const QString& reason)
{
    if (isUnreadable(file))
        return;
    qCWarning(lcDrive).noquote() << "The backup file" << file.name << "cannot be read by this version and stays on Drive:" << reason;
    unreadableFiles_.insert(file.id, file);
    foundUnreadable_.append(file);
}

bool ClipboardDriveDeltaFiles::isUnreadableFileError(const SyncError& error)
{
    return error.kind() == SyncError::Kind::decoding || error.kind() == SyncError::Kind::invalidBackup
        || error.kind() == SyncError::Kind::backupTooLarge;
}

QCoro::Task<Expected<ClipboardDriveDeltaFiles::UnloadedFiles, SyncError>>
ClipboardDriveDeltaFiles::loadMissingRecords(DriveFileClient& client, std::function<bool(const QUuid&)> wanted)
{
    if (deltaFiles_.isEmpty()) {
        auto refreshed = co_await refresh(client);
        if (!refreshed)
            co_return unexpected(refreshed.error());
    }
    auto deleted = co_await loadDeletedIDs(client);
    if (!deleted)
        co_return unexpected(deleted.error());
    auto loading = loadMissingItemRecords(client, std::move(wanted));
    co_return co_await std::move(loading);
}

QCoro::Task<Expected<ClipboardDriveDeltaFiles::UnloadedFiles, SyncError>>
ClipboardDriveDeltaFiles::loadMissingItemRecords(DriveFileClient& client, std::function<bool(const QUuid&)> wanted)
{
    UnloadedFiles unloaded;
    const QList<ClipboardDriveBackup> files = deltaFiles_;
    for (const ClipboardDriveBackup& file : files) {
        const auto id = deltaRecordID(file);
        if (!id || cachedDeltaRecords_.contains(*id) || isUnreadable(file) || (wanted && !wanted(*id)))
            continue;
        auto bytes = co_await downloadFile(client, file);
        if (client.operationEnded())
            co_return unexpected(operationEnded());
        if (!bytes && isUnreadableFileError(bytes.error())) {
            markUnreadable(file, bytes.error().description());
            unloaded.unreadable.append(file);
            continue;
        }
        if (!bytes) {
            qCInfo(lcDrive).noquote() << "A backed-up item file could not be downloaded:" << bytes.error().description();
            unloaded.failed.append(file);
            continue;
        }
        if (!bytes->has_value())
            continue;
        auto decoding = decodeArchiveOffGuiThread(**bytes);
        auto archive = co_await std::move(decoding);
        if (client.operationEnded())
            co_return unexpected(operationEnded());
        if (archive && !archive->records.empty() && archive->records.front().id == *id) {
            cachedDeltaRecords_.insert(*id, archive->records.front());
            continue;
        }
        // Damaged, written by a newer version, or not the record its name says: it stays
        // on Drive as it is, and is not read again until it changes.
        markUnreadable(file, archive ? QStringLiteral("it does not hold the record its name carries")
                                     : archive.error().description());
        unloaded.unreadable.append(file);
    }
    co_return unloaded;
}

std::vector<CloudClipboardRecord> ClipboardDriveDeltaFiles::mergedPreviewRecords(const std::optional<CloudClipboardArchive>& base) const
{
    return mergedRecords(base, cachedDeltaRecords_, cachedDeltaDeletedIDs_);
}

std::vector<CloudClipboardRecord> ClipboardDriveDeltaFiles::mergedRecords(const std::optional<CloudClipboardArchive>& base,
                                                                          const QHash<QUuid, CloudClipboardRecord>& deltaRecords,
                                                                          const QSet<QUuid>& deltaDeletedIDs)
{
    QHash<QUuid, CloudClipboardRecord> byID;
    QSet<QUuid> deleted = deltaDeletedIDs;
    if (base) {
        for (const CloudClipboardRecord& record : base->records)
            byID.insert(record.id, record);
        deleted.unite(base->deletedIDs);
    }
    for (auto it = deltaRecords.cbegin(); it != deltaRecords.cend(); ++it)
        byID.insert(it.key(), it.value());
    std::vector<CloudClipboardRecord> records;
    for (auto it = byID.cbegin(); it != byID.cend(); ++it)
        if (!deleted.contains(it.key()))
            records.push_back(it.value());
    std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
        return a.createdAt.secondsSinceReferenceDate > b.createdAt.secondsSinceReferenceDate;
    });
    return records;
}

} // namespace kelmar
