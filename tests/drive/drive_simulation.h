#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace kelmar::testing {

// A randomized schedule of several computers sharing one Google account: what their
// users do (copy, edit, delete, pin, clear, restore, sync, save and delete dated backups,
// delete the backup or an item of it, change the backup settings, disconnect and sign in
// again), what happens to the computers (one is killed and started again from its disk,
// one joins late, one is never used again) and what the fake Drive does to their
// requests (hold them, so that a slow upload lands after later writes, answer held ones
// out of order, fail or cut them, end a token early, refuse an upload for the quota,
// empty the trash, place files no version can read). Listings may lag behind writes and
// come in small pages. A seed gives the same schedule every time.
struct SimulationStep final {
    enum class Kind {
        copy,
        remove,
        pin,
        clear,
        sync,
        saveDatedBackup,
        restoreLatest,
        restoreDated,
        disconnect,
        signIn,
        hold,
        answerOldest,
        answerAnyHeld,
        failWithServerError,
        failWithRateLimit,
        cutBeforeWork,
        cutAfterWork,
        placeUnreadableItemFile,
        // Added with the judging of claims after their computer leaves:
        retire,             // the computer is never used again, after its last or next round that said it synced
        freshRestore,       // a new computer restores the backup now, and is judged
        killAndRestart,     // the program dies mid-work and starts again from its disk
        join,               // another computer joins the account
        toggleAutomaticSync,
        togglePinnedOnly,
        copyMany,           // several hundred items at once, pictures among them
        edit,               // an item's text edited and saved as a new item
        deleteMainBackup,
        deleteDatedBackup,
        deleteItemOfMainBackup,
        deleteItemOfDatedBackup,
        endToken,           // Google ends the access token early; count 1: its renewal fails once
        failWithQuota,      // the computer's next upload: 403 storageQuotaExceeded
        emptyTrash,         // the user empties the Drive trash: trashed files answer 404
        commitAbandoned,    // Drive carries out an upload whose computer hung up
        placeUnreadableFile, // count: 1 main archive, 2 deletions file; choice: later version or cut
        slowUploads,         // the computer's next `count` main archive uploads are slow: they land when answered
    };
    Kind kind = Kind::copy;
    int machine = 0; // the computer it concerns (the fake's own steps: none)
    int choice = 0;  // which item, backup, record or held request, taken modulo what there is
    int count = 0;   // how many requests are held; for a restore, 0 restores every record shown
};

struct SimulationSchedule final {
    std::uint64_t seed = 0;
    int machines = 2;        // at the start; join steps add more
    int foldThreshold = 3;
    int listingLag = 0;      // most Drive requests a change waits before listings show it
    int listingPageLimit = 0; // most files per listing page (0: as many as asked)
    bool extended = true;     // with the steps added after the first searches
    std::vector<SimulationStep> steps;

    // The schedule a seed gives: 2 to 4 computers, a low fold threshold, 25 to 55 steps.
    // Without `extended`, the schedule the first searches drew for the seed (their fixed
    // seeds keep finding what they found); with it, more steps between those.
    static SimulationSchedule generate(std::uint64_t seed, bool extended = true);
    // The schedule as numbered lines a person can follow.
    QString describe() const;
    static QString machineName(int machine);
};

// What a run of a schedule found: each broken promise as one line, none when it held.
struct SimulationOutcome final {
    QStringList violations;
    // The statuses each computer showed, in order, and what the engines logged (for
    // reading a failure).
    QStringList statusLog;
    QStringList log;
};

// Runs the schedule with real engines and histories against one fake Drive. Claims are
// judged when made: a round that says it synced (or that the backup is up to date) must
// have every item of its backup selection on Drive, and every deletion it had. They are
// judged again after their computer left: at every fresh restore (drawn at any step, while
// other computers' slow uploads may still land), every item a computer's last such round
// reported, and not deleted since, is restored, and no item a round deleted is. At the
// end it stops every fault, lets every computer still in use sync until nothing changes,
// restores a fresh computer and checks what the backup promises:
// - every item made on any computer and not deleted since is in every history and in
//   the fresh computer's restore;
// - an item deleted, and not restored after the deletion became known, is in none;
// - a restored item stays through any number of later rounds;
// - no status says the backup is up to date or synced while one of the above fails,
//   and a round that could not do its work says so;
// - item files on Drive stay bounded (the fold threshold plus the number of computers);
// - no round fails because of a file another computer wrote.
SimulationOutcome runSimulation(const SimulationSchedule& schedule);

} // namespace kelmar::testing
