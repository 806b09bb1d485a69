#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace kelmar::testing {

// A randomized schedule of several computers sharing one Google account: what their
// users do (copy, delete, pin, clear, restore, sync, save a dated backup, disconnect and
// sign in again) and what the fake Drive does to their requests (hold them, answer held
// ones out of order, fail or cut them, place an item file no version can read). A seed
// gives the same schedule every time.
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
    };
    Kind kind = Kind::copy;
    int machine = 0; // the computer it concerns (the fake's own steps: none)
    int choice = 0;  // which item, backup, record or held request, taken modulo what there is
    int count = 0;   // how many requests are held; for a restore, 0 restores every record shown
};

struct SimulationSchedule final {
    std::uint64_t seed = 0;
    int machines = 2;
    int foldThreshold = 3;
    std::vector<SimulationStep> steps;

    // The schedule a seed gives: 2 to 4 computers, a low fold threshold, 25 to 55 steps.
    static SimulationSchedule generate(std::uint64_t seed);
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

// Runs the schedule with real engines and histories against one fake Drive, stops every
// fault, lets every computer sync until nothing changes, restores a fresh computer and
// checks what the backup promises:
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
