/*
 * Keeps sealed local copies of Drive backup archives. Each copy is filed under a folder named by
 * the digest of the Drive file id, with a file name made from the digest of that revision's id,
 * time and size. Saves, loads and removals all run as jobs on a private single-thread pool, so
 * they happen one after another in the order asked. The coroutines await that pool without
 * blocking the caller. The destructor drains the pool so no job outlives the cache.
 */
#include "drive/clipboard_drive_archive_cache.h"

#include "platform/log_categories.h"
#include "history/clipboard_secure_storage.h"
#include "platform/crypto.h"
#include "platform/durable_file.h"
#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace kelmar {
namespace {

QString digestHex(const QString& text)
{
    // The digest covers the UTF-8 bytes of the text, so ids and keys of any characters become
    // fixed-length, path-safe names.
    return QString::fromLatin1(crypto::sha256(text.toUtf8()).toHex());
}

// The revisions of one Drive file are kept together, named by the digest of its id, so
// the older ones can be found without knowing their modification times.
QString fileFolder(const QString& top, const QString& fileID)
{
    return top + QLatin1Char('/') + digestHex(fileID);
}

void writeSealed(const QString& top, const QString& folder, const QString& path, const QByteArray& bytes)
{
    // Both the cache root and the per-file folder must exist before writing; if either cannot be
    // made, nothing is cached.
    if (!createPrivateFolder(top) || !createPrivateFolder(folder))
        return;
    // On a failed write the return comes before the cleanup, so the older revisions already in the
    // folder stay as they were.
    if (!ClipboardSecureStorage::write(bytes, path)) {
        qCInfo(lcDrive) << "A backup archive could not be kept in the local cache";
        return;
    }
    // Every other entry in the folder, hidden ones included, is treated as an older revision of
    // the same Drive file and removed, leaving only the file just written.
    const QString keep = QFileInfo(path).fileName();
    QDir revisions(folder);
    for (const QString& name : revisions.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
        if (name != keep)
            (void)revisions.remove(name); // an older revision; a leftover is harmless
}

std::optional<CloudClipboardArchive> readSealed(const QString& path)
{
    auto opened = ClipboardSecureStorage::peek(path);
    // A file that opens but is not sealed is refused like a missing one, so only copies written
    // through the history cipher are ever read back.
    if (!opened || !opened->isSealed)
        return std::nullopt;
    auto archive = CloudClipboardArchive::decode(opened->plaintext);
    // Decoding alone is not enough: the archive must also pass its own validity check, or the copy
    // counts as not cached.
    if (!archive || !archive->isValid())
        return std::nullopt;
    return std::move(*archive);
}

} // namespace

QString ClipboardDriveArchiveCache::standardFolder()
{
    return applicationSupportDirectory() + QStringLiteral("/Kelmar Clipboard History/CloudCache");
}

ClipboardDriveArchiveCache::ClipboardDriveArchiveCache(QString folder)
    : folder_(std::move(folder)), worker_(std::make_unique<QThreadPool>())
{
    // With one thread, jobs run strictly in submission order. This is what lets removeAll follow
    // any earlier saveCachedArchive.
    worker_->setMaxThreadCount(1);
}

ClipboardDriveArchiveCache::~ClipboardDriveArchiveCache()
{
    // Queued writes and removals finish before worker_ is destroyed.
    waitUntilIdle();
}

QString ClipboardDriveArchiveCache::cacheFileName(const ClipboardDriveBackup& file)
{
    // A change in the modification time or size gives a different name, so a newer revision never
    // reuses an older revision's copy. An absent part contributes an empty string, as in "abc||"
    // when both are missing.
    const QString key = file.id + QLatin1Char('|') + file.modifiedTime.value_or(QString()) + QLatin1Char('|') +
                        file.size.value_or(QString());
    return digestHex(key) + QStringLiteral(".json");
}

QString ClipboardDriveArchiveCache::cacheURL(const ClipboardDriveBackup& file) const
{
    return fileFolder(folder_, file.id) + QLatin1Char('/') + cacheFileName(file);
}

QCoro::Task<void> ClipboardDriveArchiveCache::saveCachedArchive(QByteArray bytes, ClipboardDriveBackup file)
{
    // The job captures plain copies of the paths and bytes and never reads the cache object, so no
    // member is shared with the worker thread.
    const QString top = folder_;
    const QString folder = fileFolder(folder_, file.id);
    const QString path = cacheURL(file);
    // WORKAROUND(g++ 12): the job is named in a local, not written inside the co_await.
    auto job = [top, folder, path, bytes = std::move(bytes)] { writeSealed(top, folder, path, bytes); };
    const QFuture<void> written = QtConcurrent::run(worker_.get(), std::move(job));
    // The coroutine resumes only after the write and cleanup have run, though their failure is
    // never reported to the caller.
    co_await qCoro(written).waitForFinished();
}

QCoro::Task<std::optional<CloudClipboardArchive>> ClipboardDriveArchiveCache::loadCachedArchive(ClipboardDriveBackup file)
{
    const QString path = cacheURL(file);
    auto job = [path] { return readSealed(path); };
    const QFuture<std::optional<CloudClipboardArchive>> read = QtConcurrent::run(worker_.get(), std::move(job));
    // The void future views the same job, so the wait here resumes on completion, and result()
    // below no longer blocks.
    const QFuture<void> finished(read);
    co_await qCoro(finished).waitForFinished();
    co_return read.result();
}

void ClipboardDriveArchiveCache::removeAll()
{
    const QString top = folder_;
    (void)QtConcurrent::run(worker_.get(), [top] { (void)QDir(top).removeRecursively(); });
}

void ClipboardDriveArchiveCache::waitUntilIdle()
{
    worker_->waitForDone();
}

} // namespace kelmar
