/*
 * Replaces a bundle in a folder through a journaled swap that can be rolled back at once or
 * recovered after a crash. replace writes the paths and inodes to a journal file beside the
 * destination and moves the candidate into place. It then parks the previous bundle under a
 * "previous" name, runs the caller's commit and deletes the journal, syncing the folder after the
 * moves and deletions. Any failure goes through rollBack, which uses the SwapProgress flags and
 * what is on disk to undo the completed steps. recover settles the folder from a leftover journal
 * by comparing inodes, and recoverAll runs it for every journal in a folder.
 */
#include "updates/tool_package_swap.h"

#include "platform/atomic_rename.h"
#include "platform/directory_listing.h"
#include "platform/durable_file.h"
#include "platform/message_format.h"
#include "platform/posix_error.h"
#include "platform/unique_fd.h"
#include "platform/uuid_text.h"
#include "updates/crash_points.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmar {
namespace {

using json = nlohmann::json;

// Journals are named "<prefix><bundle file name>.json"; recoverAll picks files by this prefix and
// the json suffix.
constexpr const char* journalPrefix = ".kelmar-package-";

QString errorText(int error)
{
    return PosixError{error}.text();
}

ToolPackageSwapError systemFailure(int error)
{
    return ToolPackageSwapError::operation(errorText(error));
}

// The inode of the item itself (a link is not followed); 0 when it cannot be read.
quint64 inodeOf(const QString& path)
{
    // lstat does not follow a link, so a link's inode is its own. Any failure gives 0, which
    // isItem treats as unknown.
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return quint64(status.st_ino);
}

// True when the item at the path is the one with the known inode. An inode of 0 is
// unknown and matches nothing, so nothing is ever acted on by a guess.
bool isItem(const QString& path, quint64 knownInode)
{
    // If the candidate's inode could not be read when the journal was made, it is 0. No path then
    // counts as the candidate, so nothing is removed or kept because of it.
    return knownInode != 0 && pathEntryExists(path) && inodeOf(path) == knownInode;
}

QString folderOf(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absolutePath());
}

// A new name beside the destination: "<stem>.<word>-<UUID>.app".
QString sideName(const QString& destination, const char* word)
{
    const QFileInfo info(destination);
    // completeBaseName drops only the last suffix: "a.b.app" with word "previous" gives
    // "a.b.previous-<UUID>.app".
    return folderOf(destination) + u'/' + info.completeBaseName() + u'.' + QLatin1String(word) + u'-'
        + uuidText(QUuid::createUuid()) + QStringLiteral(".app");
}

Expected<void, ToolPackageSwapError> moveAside(const QString& from, const QString& to)
{
    // An existing target makes the move fail with the system error instead of being overwritten.
    if (auto moved = renameWithoutReplacing(from, to); !moved)
        return unexpected(systemFailure(moved.error().code));
    return {};
}

// Removes a bundle the swap brought in. A link is removed itself, never what it points to.
bool removeItem(const QString& path)
{
    struct stat status {};
    const QByteArray encoded = QFile::encodeName(path);
    // A missing item counts as removed. Any other lstat failure returns false with errno left for
    // the caller to report.
    if (::lstat(encoded.constData(), &status) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(status.st_mode))
        return ::unlink(encoded.constData()) == 0;
    return QDir(path).removeRecursively();
}

Expected<void, ToolPackageSwapError> removeJournalFile(const QString& path)
{
    // A journal that is already gone is not an error, so rollback and recovery may both try to
    // remove it.
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        return unexpected(systemFailure(errno));
    return {};
}

std::optional<QString> textField(const json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

std::optional<quint64> inodeField(const json& object, const char* key)
{
    const auto found = object.find(key);
    // encoded() writes inodes as unsigned 64-bit values, and a JSON reader keeps non-negative
    // integers unsigned. A negative or fractional value therefore makes the journal invalid.
    if (found == object.end() || !found->is_number_unsigned())
        return std::nullopt;
    return quint64(found->get<std::uint64_t>());
}

// What one run of replace() has done so far, for the rollback.
struct SwapProgress final {
    ToolPackageSwap::Journal journal;
    QString journalPath;
    // Set once the candidate has reached the destination, by exchange or by plain rename.
    bool exchanged = false;
    // Set once the previous bundle, which the exchange left at the candidate path, has been
    // renamed to the recovery path.
    bool previousParked = false;
};

Unexpected<ToolPackageSwapError> rollBack(const SwapProgress& progress, ToolPackageSwapError failure)
{
    const ToolPackageSwap::Journal& journal = progress.journal;
    const QString& candidate = journal.candidatePath;
    const QString& destination = journal.destinationPath;
    // Where the previous bundle lies if the rollback itself fails.
    QString priorLocation = journal.recoveryPath.isEmpty() ? QStringLiteral("the original location") : journal.recoveryPath;
    // Between the exchange and parking, the previous bundle sits at the candidate path, so the
    // message points there.
    if (progress.exchanged && !progress.previousParked && journal.hadPrevious)
        priorLocation = candidate;
    const auto doubleFailure = [&](const ToolPackageSwapError& second) {
        return unexpected(ToolPackageSwapError::operation(
            QStringLiteral("The package install failed and automatic recovery also failed: ") + second.description()
            + QStringLiteral(". The prior copy, if present, remains at ") + priorLocation + u'.'));
    };

    // Decided by what is on disk rather than by the flags: both names exist only after the
    // previous bundle was parked at recoveryPath and the new one took the destination.
    if (journal.hadPrevious && pathEntryExists(journal.recoveryPath) && pathEntryExists(destination)) {
        // The previous bundle reached its recovery name: trade places back, then keep the
        // new bundle under a failed name.
        if (auto exchanged = exchangeFolders(journal.recoveryPath, destination); !exchanged)
            return doubleFailure(systemFailure(exchanged.error().code));
        if (auto moved = moveAside(journal.recoveryPath, sideName(destination, "failed")); !moved)
            return doubleFailure(moved.error());
    } else if (journal.hadPrevious && progress.exchanged && !progress.previousParked) {
        // Exchanged but not yet parked: the previous bundle lies at the candidate path.
        // Trade places back before anything else, so the journal never goes while the
        // previous bundle is out of place.
        if (auto exchanged = exchangeFolders(candidate, destination); !exchanged)
            return doubleFailure(systemFailure(exchanged.error().code));
    }
    // First install: the destination is removed only when its inode proves it is the candidate, so
    // anything else that took the name is left alone.
    if (!journal.hadPrevious && isItem(destination, journal.candidateInode)) {
        if (!removeItem(destination))
            return doubleFailure(systemFailure(errno));
    }
    // Only the candidate itself is ever removed; the previous bundle never is.
    if (isItem(candidate, journal.candidateInode))
        (void)removeItem(candidate);
    // The journal goes only after the bundles are back, so a crash before this point leaves the
    // journal for recover.
    if (pathEntryExists(progress.journalPath)) {
        if (auto removed = removeJournalFile(progress.journalPath); !removed)
            return doubleFailure(removed.error());
    }
    // The folder is synced so the moves and removals are durable before the original failure is
    // returned.
    if (auto synced = ToolPackageSwap::syncDirectory(folderOf(destination)); !synced)
        return doubleFailure(synced.error());
    // When the rollback itself succeeds, the caller sees the failure that started it, not the
    // rollback's steps.
    return unexpected(std::move(failure));
}

} // namespace

QString ToolPackageSwapError::description() const
{
    // stateMismatch has a fixed message for the user; every other error carries its own text.
    if (kind == Case::stateMismatch)
        return KELMAR_MESSAGE("The installed companion changed unexpectedly. No package was replaced; refresh the catalog and "
                              "try again.");
    return text;
}

QByteArray ToolPackageSwap::Journal::encoded() const
{
    // Field order as declared; readers never rely on it.
    json object = json::object();
    object["candidatePath"] = candidatePath.toStdString();
    object["destinationPath"] = destinationPath.toStdString();
    object["recoveryPath"] = recoveryPath.toStdString();
    object["hadPrevious"] = hadPrevious;
    // Inodes are stored as unsigned 64-bit values so that decode's unsigned check accepts them; an
    // unknown inode is written as 0.
    object["candidateInode"] = std::uint64_t(candidateInode);
    object["previousInode"] = std::uint64_t(previousInode);
    return QByteArray::fromStdString(object.dump());
}

Expected<ToolPackageSwap::Journal, ToolPackageSwapError> ToolPackageSwap::Journal::decode(const QByteArray& bytes)
{
    const json object = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    const auto invalid = [] { return unexpected(ToolPackageSwapError::operation(QStringLiteral("The package journal is not valid."))); };
    if (!object.is_object())
        return invalid();
    const auto candidate = textField(object, "candidatePath");
    const auto destination = textField(object, "destinationPath");
    const auto recovery = textField(object, "recoveryPath");
    const auto hadPrevious = object.find("hadPrevious");
    const auto candidateInode = inodeField(object, "candidateInode");
    const auto previousInode = inodeField(object, "previousInode");
    // Every field is required, and recoveryPath must be text even when it is empty on a first
    // install.
    if (!candidate || !destination || !recovery || hadPrevious == object.end() || !hadPrevious->is_boolean() || !candidateInode
        || !previousInode)
        return invalid();
    return Journal{*candidate, *destination, *recovery, hadPrevious->get<bool>(), *candidateInode, *previousInode};
}

QString ToolPackageSwap::journalPath(const QString& destination)
{
    // For destination "<folder>/x.app" this gives "<folder>/.kelmar-package-x.app.json", one
    // journal per destination name.
    return folderOf(destination) + u'/' + QLatin1String(journalPrefix) + QFileInfo(destination).fileName() + QStringLiteral(".json");
}

Expected<void, ToolPackageSwapError> ToolPackageSwap::syncDirectory(const QString& folder)
{
    // Syncing the directory descriptor makes the renames and removals in it durable, and
    // O_DIRECTORY refuses a path that is not a folder.
    UniqueFd fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.isValid())
        return unexpected(systemFailure(errno));
    if (::fsync(fd.get()) != 0)
        return unexpected(systemFailure(errno));
    return {};
}

Expected<void, ToolPackageSwapError> ToolPackageSwap::writeJournal(const Journal& journal, const QString& path)
{
    // The temporary file ends in a UUID, not ".json", so recovery never takes it for a journal.
    const QString temporaryPrefix = QFileInfo(path).fileName() + QStringLiteral(".tmp-");
    if (auto written = writeFileAtomically(path, journal.encoded(), temporaryPrefix); !written)
        return unexpected(systemFailure(written.error().posixError));
    return {};
}

Expected<std::optional<QString>, ToolPackageSwapError> ToolPackageSwap::replace(const QString& candidate,
                                                                                  const QString& destination, const Commit& commit)
{
    SwapProgress progress;
    Journal& journal = progress.journal;
    // Absolute paths are stored so that recovery does not depend on the working directory.
    journal.candidatePath = QFileInfo(candidate).absoluteFilePath();
    journal.destinationPath = QFileInfo(destination).absoluteFilePath();
    // Decided once here; the later steps choose between exchange and plain rename by this flag.
    journal.hadPrevious = pathEntryExists(destination);
    if (journal.hadPrevious)
        journal.recoveryPath = sideName(destination, "previous");
    // Inodes are read before anything moves. A rename keeps an item's inode, so these identify the
    // candidate and the previous bundle wherever they end up.
    journal.candidateInode = inodeOf(candidate);
    journal.previousInode = journal.hadPrevious ? inodeOf(destination) : 0;
    progress.journalPath = journalPath(destination);
    const QString folder = folderOf(destination);

    // The journal is on disk before the first move, so a crash at any later step leaves recover
    // enough to work with. If writing it fails, nothing has moved and no rollback is needed.
    if (auto written = writeJournal(journal, progress.journalPath); !written)
        return unexpected(written.error());
    CrashPoints::reachedInToolSwap("journal-written");

    // With a previous bundle, exchangeFolders trades the two in one step so the destination name
    // is never empty. On a first install, renameWithoutReplacing fails if something has appeared
    // at the destination in the meantime.
    auto exchanged = journal.hadPrevious ? exchangeFolders(journal.candidatePath, journal.destinationPath)
                                         : renameWithoutReplacing(journal.candidatePath, journal.destinationPath);
    if (!exchanged)
        return rollBack(progress, ToolPackageSwapError::operation(QStringLiteral("The package could not be atomically installed: ")
                                                                  + exchanged.error().text()));
    progress.exchanged = true;
    CrashPoints::reachedInToolSwap("exchanged");

    if (auto synced = syncDirectory(folder); !synced)
        return rollBack(progress, synced.error());
    CrashPoints::reachedInToolSwap("exchange-synced");

    if (journal.hadPrevious) {
        if (CrashPoints::failsInToolSwap("park"))
            return rollBack(progress, ToolPackageSwapError::operation(QStringLiteral("Injected failure before parking.")));
        // After the exchange the previous bundle lies at the candidate path, and this moves it to
        // its recovery name.
        if (auto moved = moveAside(journal.candidatePath, journal.recoveryPath); !moved)
            return rollBack(progress, moved.error());
        progress.previousParked = true;
        CrashPoints::reachedInToolSwap("previous-parked");
        if (auto synced = syncDirectory(folder); !synced)
            return rollBack(progress, synced.error());
    }

    // commit runs only after the new bundle is in place and the previous one is parked; if commit
    // fails, the bundles are rolled back.
    if (auto committed = commit(); !committed)
        return rollBack(progress, ToolPackageSwapError::operation(committed.error()));
    CrashPoints::reachedInToolSwap("committed");

    if (auto removed = removeJournalFile(progress.journalPath); !removed)
        return rollBack(progress, removed.error());
    CrashPoints::reachedInToolSwap("journal-removed");
    if (auto synced = syncDirectory(folder); !synced)
        return rollBack(progress, synced.error());

    // The result is the previous bundle's recovery path, or nothing on a first install.
    if (!journal.hadPrevious)
        return std::optional<QString>();
    return std::optional<QString>(journal.recoveryPath);
}

Expected<void, ToolPackageSwapError> ToolPackageSwap::recover(const QString& path)
{
    const auto bytes = readWholeFile(path);
    if (!bytes)
        return unexpected(systemFailure(bytes.error().posixError));
    const auto decoded = Journal::decode(*bytes);
    if (!decoded)
        return unexpected(decoded.error());
    const Journal& journal = *decoded;
    const QString& candidate = journal.candidatePath;
    const QString& destination = journal.destinationPath;
    const std::optional<QString> recovery =
        journal.hadPrevious && !journal.recoveryPath.isEmpty() ? std::optional(journal.recoveryPath) : std::nullopt;

    // Every path must lie in the journal's own folder, or nothing is touched.
    const QString folder = folderOf(path);
    // A candidate and destination with the same file name are refused too, since in one folder
    // they would be one path.
    if (candidate.isEmpty() || destination.isEmpty() || folderOf(candidate) != folder || folderOf(destination) != folder
        || (recovery && folderOf(*recovery) != folder) || QFileInfo(candidate).fileName() == QFileInfo(destination).fileName())
        return unexpected(ToolPackageSwapError::stateMismatch());

    const auto move = [](const QString& from, const QString& to) { return moveAside(from, to); };
    if (!pathEntryExists(destination)) {
        // Nothing in place: put a bundle back without ever replacing anything, the
        // previous one when it is known, else the candidate.
        Expected<void, ToolPackageSwapError> placed;
        if (recovery && pathEntryExists(*recovery))
            placed = move(*recovery, destination);
        else if (pathEntryExists(candidate))
            placed = move(candidate, destination);
        else if (journal.hadPrevious)
            return unexpected(ToolPackageSwapError::stateMismatch());
        if (!placed)
            return unexpected(placed.error());
        // Once a bundle is back in place, a remaining candidate is kept under an "interrupted"
        // name instead of being deleted.
        if (pathEntryExists(candidate)) {
            if (auto moved = move(candidate, sideName(destination, "interrupted")); !moved)
                return unexpected(moved.error());
        }
    } else if (journal.hadPrevious) {
        // The inodes tell the states apart: the candidate's inode at the destination means the
        // exchange happened.
        if (isItem(destination, journal.candidateInode)) {
            // The new bundle is in place: the previous one reaches its recovery name.
            if (pathEntryExists(candidate) && recovery && !pathEntryExists(*recovery)) {
                if (auto moved = move(candidate, *recovery); !moved)
                    return unexpected(moved.error());
            }
        } else if (isItem(destination, journal.previousInode)) {
            // The previous bundle is still in place: the candidate was never installed.
            if (pathEntryExists(candidate)) {
                if (auto moved = move(candidate, sideName(destination, "interrupted")); !moved)
                    return unexpected(moved.error());
            }
        } else if (recovery && pathEntryExists(*recovery)) {
            // Something unknown is in place and the previous bundle is at its recovery name.
            if (auto exchanged = exchangeFolders(*recovery, destination); !exchanged)
                return unexpected(systemFailure(exchanged.error().code));
            if (auto moved = move(*recovery, sideName(destination, "failed")); !moved)
                return unexpected(moved.error());
        } else {
            // Neither known bundle is in place and the previous one is not at its recovery name,
            // so nothing is touched and the journal is kept.
            return unexpected(ToolPackageSwapError::stateMismatch());
        }
    } else if (!isItem(destination, journal.candidateInode) && pathEntryExists(candidate)) {
        // A first install whose place was taken by something else: keep both.
        if (auto moved = move(candidate, sideName(destination, "interrupted")); !moved)
            return unexpected(moved.error());
    }

    // Reached only after the folder has been settled; every earlier return keeps the journal for
    // another attempt.
    if (auto removed = removeJournalFile(path); !removed)
        return unexpected(removed.error());
    return syncDirectory(folder);
}

QStringList ToolPackageSwap::recoverAll(const QString& folder)
{
    QStringList issues;
    if (!pathEntryExists(folder))
        return issues;
    UniqueFd fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A folder that cannot be opened reports its errno the same way a failed listing does.
    auto names = fd.isValid() ? listFolder(fd.get()) : Expected<std::vector<QByteArray>, int>(unexpected(errno));
    if (!names) {
        issues.append(QStringLiteral("Cannot inspect recovery directory ") + folder + QStringLiteral(": ") + errorText(names.error())
                      + QStringLiteral(". Existing packages were left untouched."));
        return issues;
    }
    // Sorted so that journals are recovered in a stable name order.
    std::sort(names->begin(), names->end());
    for (const QByteArray& encoded : *names) {
        const QString name = QFile::decodeName(encoded);
        // suffix() is the text after the last dot, so only names ending in ".json" count as
        // journals.
        if (!name.startsWith(QLatin1String(journalPrefix)) || QFileInfo(name).suffix() != QLatin1String("json"))
            continue;
        // Each journal is recovered on its own; a failure is recorded and the loop goes on to the
        // next.
        if (auto recovered = recover(folder + u'/' + name); !recovered)
            issues.append(name + QStringLiteral(": ") + recovered.error().description());
    }
    return issues;
}

} // namespace kelmar
