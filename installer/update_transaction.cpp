/*
 * Keeps a bundle exchange recoverable through a journal file beside the app, whose phase moves
 * from staging to ready to committing. The install path calls writeDurably, markReady and commit
 * in that order, and each step checks the on-disk journal against the exchange it expects. recover
 * and rollback later take the journal's lock, read the journal, and decide from which trusted
 * bundle sits where whether to finish, undo or clean up. Bundles that are set aside are renamed to
 * fresh parked names rather than deleted, and journal writes and removals are each followed by a
 * sync of the folder.
 */
#include "installer/update_transaction.h"

#include "updates/crash_points.h"
#include "platform/atomic_rename.h"
#include "platform/durable_file.h"
#include "platform/file_lock.h"
#include "platform/posix_error.h"
#include "platform/update_exchange.h"
#include "platform/uuid_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace kelmar {
namespace {

// Fixed texts for the journal checks that can fail, one for each check.
const QString pathsText = QStringLiteral("The transaction journal paths do not match the canonical app directory.");
const QString stagedText = QStringLiteral("The staged transaction journal no longer matches the candidate.");
const QString readyText = QStringLiteral("The ready transaction journal no longer matches the candidate.");
const QString identityText = QStringLiteral("The journal's signing identity is not permitted by this updater build.");
const QString stagingHostText = QStringLiteral("A staging transaction no longer has its trusted previous host.");
const QString noPreviousHostText =
    QStringLiteral("The canonical app is not the verified new build and no valid previous host could be restored.");
const QString restoreFailedText =
    QStringLiteral("The verified previous host could not be restored; the journal and bundles were preserved.");

Unexpected<InstallFailure> invalidJournal(const QString& text)
{
    return unexpected(InstallFailure(TransactionError::invalidJournal(text)));
}

// Turns an errno value into a filesystem transaction error with its text.
Unexpected<InstallFailure> filesystem(int error)
{
    return unexpected(InstallFailure(TransactionError::filesystem(PosixError{error}.text())));
}

Unexpected<InstallFailure> moveFailure(const QString& from, const QString& to, const PosixError& error)
{
    return unexpected(InstallFailure(SystemError{
        QStringLiteral("\u201C%1\u201D could not be moved to \u201C%2\u201D: %3.").arg(from, to, error.text())}));
}

QString folderOf(const QString& path)
{
    return QFileInfo(path).path();
}

// Strips one trailing ".app", so "Foo.app" gives "Foo"; a name without the suffix stays whole.
QString baseName(const QString& app)
{
    QString name = QFileInfo(app).fileName();
    if (name.endsWith(QLatin1String(".app")))
        name.chop(4);
    return name;
}

// Moves a bundle with renameWithoutReplacing to a new parked name in the app's folder.
UpdateTransaction::Result park(const QString& bundle, const QString& app, const char* kind)
{
    const QString destination = UpdateTransaction::parkedURL(app, kind);
    if (auto moved = renameWithoutReplacing(bundle, destination); !moved)
        return moveFailure(bundle, destination, moved.error());
    return {};
}

UpdateTransaction::Result parkIfPresent(const QString& bundle, const QString& app, const char* kind)
{
    // A missing bundle counts as already parked.
    return pathEntryExists(bundle) ? park(bundle, app, kind) : UpdateTransaction::Result();
}

// Reads the journal while its lock is held. Nothing (without an error) means it is gone.
Expected<std::optional<UpdateTransaction::Journal>, InstallFailure> readLockedJournal(const QString& location)
{
    // A journal that is already gone is nothing to act on, not an error.
    if (!pathEntryExists(location))
        return std::optional<UpdateTransaction::Journal>();
    // A journal that cannot be read is never taken for a finished one: it is an error, and
    // it stays for the next run.
    const auto bytes = readWholeFile(location);
    if (!bytes)
        return filesystem(bytes.error().posixError);
    // A decode failure keeps its own error as the failure.
    auto journal = UpdateTransaction::Journal::decode(*bytes, location);
    if (!journal)
        return unexpected(InstallFailure(journal.error()));
    return std::optional<UpdateTransaction::Journal>(std::move(*journal));
}

// How long a run waits for another run that holds the journal, so that it never waits
// forever: the holder acts on the journal for seconds, not minutes.
constexpr std::chrono::seconds journalLockWait{30};

// Opens and locks the journal; nothing when it vanished before it could be opened.
Expected<std::optional<FileLock>, InstallFailure> lockJournal(const QString& location)
{
    // Waits up to journalLockWait (30 s) for another holder to let go.
    auto lock = FileLock::lockExistingWithin(location, journalLockWait);
    if (!lock) {
        // ENOENT means the journal vanished, which counts as nothing left to do. A lock still held
        // after the wait is reported as an invalid journal.
        if (lock.error().code == ENOENT)
            return std::optional<FileLock>();
        if (lock.error().code == EWOULDBLOCK)
            return invalidJournal(QStringLiteral("Another update run still holds the transaction journal."));
        return filesystem(lock.error().code);
    }
    return std::optional<FileLock>(std::move(*lock));
}

// The journal together with the lock that keeps other runs out while it is acted on.
struct LockedJournal {
    // Held for as long as the caller keeps the LockedJournal, which recover and rollback do until
    // they return.
    FileLock lock;
    UpdateTransaction::Journal journal;
};

// Locks and reads the journal; nothing (without an error) when it is gone.
Expected<std::optional<LockedJournal>, InstallFailure> openLockedJournal(const QString& location)
{
    auto lock = lockJournal(location);
    if (!lock)
        return unexpected(lock.error());
    // If either step finds the journal gone, the result is empty, and any lock already taken goes
    // away with its optional.
    if (!*lock)
        return std::optional<LockedJournal>();
    auto read = readLockedJournal(location);
    if (!read)
        return unexpected(read.error());
    if (!*read)
        return std::optional<LockedJournal>();
    return std::optional<LockedJournal>(LockedJournal{std::move(**lock), std::move(**read)});
}

} // namespace

QString UpdateTransaction::journalURL(const QString& app)
{
    return updateExchangeJournalPath(app);
}

QString UpdateTransaction::exchangeLockURL(const QString& app)
{
    return updateExchangeLockPath(app);
}

QString UpdateTransaction::newCandidateURL(const QString& app)
{
    // For example, /Apps/Foo.app gives /Apps/.Foo.candidate-<uuid>.app: a hidden name in the same
    // folder, new on each call.
    return folderOf(app) + "/." + baseName(app) + ".candidate-" + uuidText(QUuid::createUuid()) + ".app";
}

QString UpdateTransaction::parkedURL(const QString& app, const char* kind)
{
    // For example, kind "failed" gives /Apps/Foo.failed-<uuid>.app, with a new UUID on each call.
    return folderOf(app) + "/" + baseName(app) + "." + QLatin1String(kind) + "-" + uuidText(QUuid::createUuid()) + ".app";
}

// Resolves links through realpath when the path exists. For a missing path only the parent is
// resolved and the last name appended, so a candidate that is not yet copied still maps into the
// canonical folder.
QString UpdateTransaction::canonicalURL(const QString& path)
{
    const auto resolve = [](const QString& input) -> std::optional<QString> {
        char buffer[PATH_MAX];
        if (!::realpath(QFile::encodeName(input).constData(), buffer))
            return std::nullopt;
        return QDir::cleanPath(QFile::decodeName(buffer));
    };
    const QString clean = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    if (const auto resolved = resolve(clean))
        return *resolved;
    const QFileInfo info(clean);
    // If the parent cannot be resolved either, its cleaned text is used as it is.
    const QString parent = resolve(info.path()).value_or(QDir::cleanPath(info.path()));
    return QDir::cleanPath(parent + "/" + info.fileName());
}

UpdateTransaction::Result UpdateTransaction::validatePaths(const Journal& journal, const QString& app)
{
    const QString canonicalApp = canonicalURL(app);
    const QString appPath = canonicalURL(journal.appPath);
    const QString candidate = canonicalURL(journal.candidatePath);
    const QString backup = canonicalURL(journal.backupPath);
    const QString appFolder = canonicalURL(folderOf(journal.appPath));
    // All paths are compared in canonical form. The journal's app must be this app, the three
    // bundle paths must differ and share the app's folder, the version and build must be
    // non-empty, and the bundle identifier must contain a dot.
    const bool valid = appPath == canonicalApp && candidate != appPath && backup != appPath && candidate != backup
        && canonicalURL(folderOf(journal.candidatePath)) == appFolder && canonicalURL(folderOf(journal.backupPath)) == appFolder
        && journal.bundleID.contains(u'.') && !journal.version.isEmpty() && !journal.build.isEmpty();
    if (!valid)
        return invalidJournal(pathsText);
    return {};
}

UpdateTransaction::Result UpdateTransaction::syncDirectory(const QString& folder)
{
    if (auto synced = syncFolder(folder); !synced)
        return filesystem(synced.error().posixError);
    return {};
}

UpdateTransaction::Result UpdateTransaction::writeDurably(const Journal& journal, const QString& location)
{
    // The temporary file takes the journal's own name plus ".tmp-" as its prefix.
    const QString temporaryPrefix = QFileInfo(location).fileName() + ".tmp-";
    if (auto written = writeFileAtomically(location, journal.encoded(), temporaryPrefix); !written) {
        // Write and rename failures carry an errno and become filesystem errors; a failure at any
        // other step keeps its description.
        if (written.error().step == FileError::Step::write || written.error().step == FileError::Step::rename)
            return filesystem(written.error().posixError);
        return unexpected(InstallFailure(SystemError{written.error().description()}));
    }
    // The folder is synced so that the rename itself is flushed to disk.
    return syncDirectory(folderOf(location));
}

UpdateTransaction::Result UpdateTransaction::removeJournal(const QString& location)
{
    // unlink removes the journal entry itself. errno is saved at once, before any other call can
    // change it.
    if (::unlink(QFile::encodeName(location).constData()) != 0) {
        const int error = errno;
        return unexpected(InstallFailure(SystemError{
            QStringLiteral("The update journal \u201C%1\u201D could not be removed: %2.").arg(location, PosixError{error}.text())}));
    }
    // The folder sync flushes the removal to disk.
    return syncDirectory(folderOf(location));
}

UpdateTransaction::Result UpdateTransaction::markReady(const Journal& transaction)
{
    // Advances only from staging: the on-disk journal must still decode, be in the staging phase
    // and describe the same exchange. An unreadable journal also gets stagedText.
    const QString location = journalURL(transaction.appPath);
    const auto bytes = readWholeFile(location);
    if (!bytes)
        return invalidJournal(stagedText);
    const auto current = Journal::decode(*bytes, location);
    if (!current || current->phase != Phase::staging || !current->describesSameExchange(transaction))
        return invalidJournal(stagedText);

    // Copies the caller's journal and changes only the phase, so the stored fields stay those of
    // this exchange.
    Journal ready = transaction;
    ready.phase = Phase::ready;
    if (auto valid = validatePaths(ready, transaction.appPath); !valid)
        return valid;
    return writeDurably(ready, location);
}

UpdateTransaction::Result UpdateTransaction::commit(const Journal& transaction)
{
    const QString location = journalURL(transaction.appPath);
    // A missing journal is not refused here; a journal that is present must be in the ready phase
    // and describe the same exchange.
    if (pathEntryExists(location)) {
        bool matches = false;
        if (const auto bytes = readWholeFile(location)) {
            const auto current = Journal::decode(*bytes, location);
            matches = current && current->phase == Phase::ready && current->describesSameExchange(transaction);
        }
        if (!matches)
            return invalidJournal(readyText);
    }

    Journal committing = transaction;
    committing.phase = Phase::committing;
    if (auto valid = validatePaths(committing, transaction.appPath); !valid)
        return valid;
    // The committing phase is made durable before the exchange, so after a crash recover takes the
    // committed branch.
    if (auto written = writeDurably(committing, location); !written)
        return written;
    CrashPoints::reached("committing-written");

    // After the exchange, the new build is the app and the previous build is at the candidate
    // path.
    if (auto exchanged = exchangeFolders(transaction.candidatePath, transaction.appPath); !exchanged)
        return filesystem(exchanged.error().code);
    CrashPoints::reached("exchanged");
    return syncDirectory(folderOf(transaction.appPath));
}

// Undoes an exchange while holding the journal's lock. No journal means there is nothing to undo.
UpdateTransaction::Result UpdateTransaction::rollback(const QString& app)
{
    const QString location = journalURL(app);
    auto opened = openLockedJournal(location);
    if (!opened)
        return unexpected(opened.error());
    if (!*opened)
        return {};
    const Journal& journal = (*opened)->journal;
    if (auto valid = validatePaths(journal, app); !valid)
        return valid;

    // When isExpectedApp accepts the app path, the exchange has happened. The previous build is
    // taken from the candidate path, or from the backup path once recover has moved it there, is
    // swapped back in, and the new build is then parked as failed.
    if (isExpectedApp(app, journal)) {
        const QString previous = pathEntryExists(journal.candidatePath) ? journal.candidatePath : journal.backupPath;
        // The previous bundle must pass isTrustedBundle for the journal's identifier and team. On
        // either failure the journal and bundles are left as they are.
        if (!isTrustedBundle(previous, journal.bundleID, journal.expectedTeam) || !exchangeFolders(previous, app))
            return unexpected(InstallFailure(TransactionError::filesystem(restoreFailedText)));
        if (auto parked = park(previous, app, "failed"); !parked)
            return parked;
        return removeJournal(location);
    }
    // A trusted build that is not the expected one at the app path means the exchange did not take
    // place; only a leftover candidate is parked.
    if (isTrustedBundle(app, journal.bundleID, journal.expectedTeam)) {
        if (auto parked = parkIfPresent(journal.candidatePath, app, "failed"); !parked)
            return parked;
        return removeJournal(location);
    }
    // Otherwise a trusted backup is swapped into place, and what was at the app path is parked as
    // failed.
    if (isTrustedBundle(journal.backupPath, journal.bundleID, journal.expectedTeam)) {
        if (auto exchanged = exchangeFolders(journal.backupPath, app); !exchanged)
            return filesystem(exchanged.error().code);
        if (auto parked = park(journal.backupPath, app, "failed"); !parked)
            return parked;
        return removeJournal(location);
    }
    // No trusted previous build is found anywhere, so the journal stays for a later run.
    return invalidJournal(noPreviousHostText);
}

UpdateTransaction::Result UpdateTransaction::recover(const QString& app)
{
    const QString location = journalURL(app);
    // No journal means no exchange was interrupted.
    if (!pathEntryExists(location))
        return {};
    auto opened = openLockedJournal(location);
    if (!opened)
        return unexpected(opened.error());
    if (!*opened)
        return {};
    const Journal& journal = (*opened)->journal;
    // A journal whose team this build does not permit is refused before any path is touched.
    if (!permitsExpectedTeam(journal.expectedTeam))
        return invalidJournal(identityText);
    if (auto valid = validatePaths(journal, app); !valid)
        return valid;

    // Before the committing phase, the app path must still hold the trusted previous build. The
    // candidate is parked as interrupted and the journal removed.
    const bool staged = journal.phase == Phase::staging || journal.phase == Phase::ready;
    if (staged) {
        if (!isTrustedBundle(app, journal.bundleID, journal.expectedTeam))
            return invalidJournal(stagingHostText);
        if (auto parked = parkIfPresent(journal.candidatePath, app, "interrupted"); !parked)
            return parked;
        return removeJournal(location);
    }

    if (isExpectedApp(app, journal)) {
        // The exchange happened: the old application waits at the candidate path.
        if (pathEntryExists(journal.candidatePath) && !pathEntryExists(journal.backupPath)) {
            auto moved = renameWithoutReplacing(journal.candidatePath, journal.backupPath);
            if (!moved && moved.error().code != EEXIST)
                return moveFailure(journal.candidatePath, journal.backupPath, moved.error());
            if (auto synced = syncDirectory(folderOf(app)); !synced)
                return synced;
            CrashPoints::reached("backup-moved");
        }
        // With the backup in place, or nothing left at the candidate path, removing the journal
        // finishes the update.
        return removeJournal(location);
    }
    // A trusted build that is not the expected one at the app path means the exchange did not
    // happen, so only the candidate is parked.
    if (isTrustedBundle(app, journal.bundleID, journal.expectedTeam)) {
        if (auto parked = parkIfPresent(journal.candidatePath, app, "interrupted"); !parked)
            return parked;
        return removeJournal(location);
    }
    // Neither case holds at the app path, so a trusted candidate is swapped in. What was at the
    // app path then sits at the candidate path and is parked as failed.
    if (pathEntryExists(journal.candidatePath) && isTrustedBundle(journal.candidatePath, journal.bundleID, journal.expectedTeam)) {
        if (auto exchanged = exchangeFolders(journal.candidatePath, app); !exchanged)
            return filesystem(exchanged.error().code);
        if (auto parked = park(journal.candidatePath, app, "failed"); !parked)
            return parked;
        if (auto synced = syncDirectory(folderOf(app)); !synced)
            return synced;
        return removeJournal(location);
    }
    // Nothing trusted is found anywhere: the candidate is parked, the app path is left as it is,
    // and the journal is removed.
    if (auto parked = parkIfPresent(journal.candidatePath, app, "interrupted"); !parked)
        return parked;
    return removeJournal(location);
}

} // namespace kelmar
