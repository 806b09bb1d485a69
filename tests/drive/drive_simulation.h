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
// come in small pages. Each computer has its own retention (item limit, deleting items
// after 30 days), its own clock and its own listing lag. A seed gives the same schedule
// every time.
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
        // Added with each computer's own settings, clock and view:
        timePasses,          // `count` days pass on every clock; each computer's expiry sweep runs
        toggleExpiry,        // the computer switches "delete items after 30 days" on or off
        automaticRoundFires, // its waiting automatic round starts now (count 1: right after its next action)
        killAtWrite,         // the program dies just before its next `count`-th write, to its disk or to
                             // Drive, and starts again from its disk; choice odd: a Drive write lands first
        failWithTooManyRequests, // the computer's next request: 429
        damageDeletionsRead, // the computer's next download of the deletions file arrives damaged
    };
    Kind kind = Kind::copy;
    int machine = 0; // the computer it concerns (the fake's own steps: none)
    int choice = 0;  // which item, backup, record or held request, taken modulo what there is
    // How many requests are held; for a restore, 0 restores every record shown; for a
    // copy, 0 copies a text of its own, k the shared text k (the same text on several
    // computers), and for a deletion of an item, k deletes its copy of that text; for the
    // deletion of an item of a dated backup, how far past `choice` the
    // record is; for a fresh restore, 1: its first read of the deletions file arrives
    // damaged (its listing lags by `choice` requests).
    int count = 0;
};

// What one computer's own program is set to, and what it sees: its history's retention,
// its clock and how far its listings lag behind Drive.
struct SimulatedComputerTraits final {
    bool expires = false;   // "delete items after 30 days"
    int clockSkewDays = 0;  // its clock ahead (or behind) the true time
    int itemLimit = 5000;   // the history's item limit
    int listingDelay = 0;   // its listings show Drive as it was this many requests ago
};

struct SimulationSchedule final {
    // What the searches drew, in the order they came: each keeps what the one before drew
    // for a seed and adds from a stream of its own, so fixed seeds keep finding what they
    // found. `extended`: computers that leave, fresh restores, kills, joins, slow uploads
    // and the rest; `ownViews`: each computer's own retention, clock and listing lag,
    // time passing, the same text on several computers, kills between any two writes,
    // automatic rounds during actions, races on dated backups, damaged reads, 429s and
    // page tokens that changes disturb.
    enum class Draw { first, extended, ownViews };

    std::uint64_t seed = 0;
    Draw draw = Draw::ownViews;
    int machines = 2;        // at the start; join steps add more
    int foldThreshold = 3;
    int listingLag = 0;      // most Drive requests a change waits before listings show it
    int listingPageLimit = 0; // most files per listing page (0: as many as asked)
    bool pageTokensByPlace = false;
    // Every computer that may take part, joiners included (all alike before ownViews).
    std::vector<SimulatedComputerTraits> computers;
    std::vector<SimulationStep> steps;

    // The schedule a seed gives: 2 to 4 computers, a low fold threshold, 25 to 55 steps
    // of the first draw, with the later draws' steps between them.
    static SimulationSchedule generate(std::uint64_t seed, Draw draw = Draw::ownViews);
    bool draws(Draw at) const { return draw >= at; }
    // How many requests old the listings are of the computer a fresh restore brings.
    static int listingDelayOfFreshComputer(const SimulationStep& step);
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
// judged when made (also while another computer deletes the backup): a round that says it
// synced (or that the backup is up to date) must have every item of its backup selection
// on Drive, and every deletion it had. They are judged again after their computer left:
// at every fresh restore (drawn at any step, while other computers' slow uploads may
// still land), every item a computer's last such round reported, and not deleted since,
// is restored, and no item a round deleted is; a fresh computer whose listings lag may
// lack what they do not show, but brings back no deletion a file it lists holds, nor an
// item only trashed files hold. After every step, no item nobody deleted leaves a history
// whose retention keeps it (another computer's expiry or clock decides nothing here). An
// item deleted from a dated backup, once the user was told so, never shows in it again. A
// program killed between two writes starts from what was on its disk. At the end it
// stops every fault, lets every computer still in use sync until nothing changes,
// restores a fresh computer and checks what the backup promises:
// - every item made on any computer and not deleted since is in every history whose
//   retention keeps it, and in the fresh computer's restore;
// - an item deleted, and not restored after the deletion became known, is in none;
// - a restored item stays through any number of later rounds;
// - no status says the backup is up to date or synced while one of the above fails,
//   and a round that could not do its work says so;
// - item files on Drive stay bounded (the fold threshold plus the number of computers);
// - no round fails because of a file another computer wrote.
SimulationOutcome runSimulation(const SimulationSchedule& schedule);

} // namespace kelmar::testing
