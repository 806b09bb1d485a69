/*
 * Writes files so that a crash leaves either the old content or the new one, creates private
 * folders, reads whole files, and turns failures into FileError values that name the failing step,
 * the errno and the path. writeFileAtomically calls createPrivateFolder for the destination's
 * folder, then writes and fsyncs a uniquely named temporary file beside the destination. It then
 * renames that file over the destination and calls syncFolder on the folder. A process-wide gate,
 * installed by setAtomicWriteGate and guarded by one mutex, is consulted just before each rename;
 * whileNoAtomicWriteLands holds that same mutex, so no gated rename happens while its work runs.
 */
#include "platform/durable_file.h"

#include "platform/message_format.h"
#include "platform/read_all.h"
#include "platform/unique_fd.h"
#include "platform/uuid_text.h"
#include "platform/write_all.h"
#include "platform/posix_error.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmar {
namespace {

// The default argument reads errno at the call, so this must be called right after the failing
// system call, before anything else can change errno.
Unexpected<FileError> failure(FileError::Step step, const QString& path, int error = errno)
{
    return unexpected(FileError{step, error, path});
}

// The gate of the atomic writes; without one, a write takes no lock.
std::atomic<bool> gateInstalled{false};
// Serialises installing the gate, each call of the gate with its rename, and the work of
// whileNoAtomicWriteLands, so only one gated write lands at a time.
std::mutex gateMutex;
// A function-local static gives one gate shared by all threads, built on first use; it is read and
// replaced only while gateMutex is held.
AtomicWriteGate& writeGate()
{
    static AtomicWriteGate gate;
    return gate;
}

} // namespace

QString FileError::description() const
{
    const QString reason = PosixError{posixError}.text();
    switch (step) {
    case Step::createFolder: return englishMessage("The file system could not create the folder “%@”: %@.", path, reason);
    case Step::createTemporary:
        return englishMessage("The file system could not create a temporary file beside “%@”: %@.", path, reason);
    // Step::write has no case of its own: it falls out of the switch to the final return, which
    // also catches any value outside the enum.
    case Step::write: break;
    case Step::rename:
        return englishMessage("The file system could not move the new file into place at “%@”: %@.", path, reason);
    case Step::permissions:
        return englishMessage("The file system could not set the permissions of “%@”: %@.", path, reason);
    case Step::read: return englishMessage("The file system could not read “%@”: %@.", path, reason);
    case Step::open: return englishMessage("The file system could not open “%@”: %@.", path, reason);
    case Step::stat: return englishMessage("The file system could not inspect “%@”: %@.", path, reason);
    }
    return englishMessage("The file system could not write “%@”: %@.", path, reason);
}

Expected<void, FileError> createPrivateFolder(const QString& path)
{
    // The path is made absolute and cleaned, so "a/../b" becomes "<cwd>/b", and the recursion
    // below walks upward until QFileInfo's parent equals the path itself, as it does at "/".
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    struct stat info {};
    // stat follows links, so a link to a folder counts as an existing folder and is left as it is.
    if (::stat(QFile::encodeName(clean).constData(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return {};
        return failure(FileError::Step::createFolder, clean, ENOTDIR);
    }
    const QString parent = QFileInfo(clean).path();
    if (parent != clean) {
        if (auto made = createPrivateFolder(parent); !made)
            return made;
    }
    // EEXIST is accepted because another process may create the folder between the stat above and
    // this mkdir; the 0700 is still reduced by the process umask.
    if (::mkdir(QFile::encodeName(clean).constData(), 0700) != 0 && errno != EEXIST)
        return failure(FileError::Step::createFolder, clean);
    return {};
}

Expected<void, FileError> syncFolder(const QString& path)
{
    const UniqueFd folder(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isValid())
        return failure(FileError::Step::open, path);
    if (::fsync(folder.get()) != 0)
        return failure(FileError::Step::write, path);
    return {};
}

Expected<void, FileError> writeFileAtomically(const QString& destination, const QByteArray& bytes,
                                              const QString& temporaryPrefix)
{
    const QString folder = QFileInfo(destination).absolutePath();
    if (auto made = createPrivateFolder(folder); !made)
        return made;

    // The temporary file sits in the destination's own folder, so the rename stays within one file
    // system and replaces the destination in one step; "/data/a.json" with the default prefix
    // gives "/data/.tmp-" followed by a UUID.
    const QString temporary = folder + "/" + temporaryPrefix + uuidText(QUuid::createUuid());
    const QByteArray temporaryName = QFile::encodeName(temporary);
    // O_EXCL fails rather than reuse an existing name, and O_NOFOLLOW refuses a link placed at
    // that name.
    UniqueFd file(::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.isValid())
        return failure(FileError::Step::createTemporary, temporary);

    // From here on the temporary file never outlives this call.
    struct RemoveTemporary final {
        // Refers to temporaryName, which is declared before cleanup and so outlives it.
        const QByteArray& name;
        bool armed = true;
        ~RemoveTemporary()
        {
            if (armed)
                ::unlink(name.constData());
        }
    } cleanup{temporaryName};

    // Sets exactly 0600 whatever the umask took away in the open.
    if (::fchmod(file.get(), 0600) != 0)
        return failure(FileError::Step::permissions, temporary);
    if (auto written = writeAll(file.get(), bytes.constData(), static_cast<size_t>(bytes.size())); !written)
        return failure(FileError::Step::write, temporary, written.error());
    if (::fsync(file.get()) != 0)
        return failure(FileError::Step::write, temporary);
    // close can report a deferred write error, so its result counts; release hands the descriptor
    // over so UniqueFd does not close it again.
    if (::close(file.release()) != 0)
        return failure(FileError::Step::write, temporary);
    // An empty unique_lock owns nothing; gateMutex is taken only when a gate is installed, so
    // writes without a gate never wait on it.
    std::unique_lock<std::mutex> gateTurn;
    if (gateInstalled.load()) {
        gateTurn = std::unique_lock(gateMutex);
        // A refused write returns success without renaming; cleanup is still armed and unlinks the
        // temporary file, so the destination keeps its old content.
        if (writeGate() && !writeGate()(destination))
            return {};
    }
    // On failure here the unique_lock releases the mutex on return, and cleanup removes the
    // temporary file.
    if (::rename(temporaryName.constData(), QFile::encodeName(destination).constData()) != 0)
        return failure(FileError::Step::rename, destination);
    // The lock is released before the folder fsync, so other writers and whileNoAtomicWriteLands
    // do not wait for the disk.
    if (gateTurn.owns_lock())
        gateTurn.unlock();
    // The mode was set on the open file above: a chmod by name here would follow whatever
    // link another process put in the file's place after the rename.
    cleanup.armed = false;
    // The data is safe once the rename is; a folder that refuses fsync changes nothing.
    (void)syncFolder(folder);
    return {};
}

// Holding gateMutex means the gate is never replaced while a write is consulting the old one; an
// empty gate clears gateInstalled, so writes stop taking the lock.
void setAtomicWriteGate(AtomicWriteGate gate)
{
    std::lock_guard lock(gateMutex);
    gateInstalled = static_cast<bool>(gate);
    writeGate() = std::move(gate);
}

void whileNoAtomicWriteLands(const std::function<void()>& work)
{
    // The lock is taken even without a gate, but writes only contend for it while gateInstalled is
    // true, so without a gate nothing is held back.
    std::lock_guard lock(gateMutex);
    work();
}

Expected<QByteArray, FileError> readWholeFile(const QString& path)
{
    const UniqueFd file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!file.isValid())
        return failure(FileError::Step::open, path);
    // The descriptor closes when file leaves scope, on success and on failure alike.
    auto content = readAll(file.get());
    if (!content)
        return failure(FileError::Step::read, path, content.error());
    return std::move(*content);
}

} // namespace kelmar
