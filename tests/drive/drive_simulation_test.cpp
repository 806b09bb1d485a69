// The randomized simulation of several computers on one Drive account: a fixed list of
// seeds runs with the suite; the long search runs through `make drive-simulation`.
#include "drive_simulation.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kelmar {
namespace drive_simulation_tests {

using testing::runSimulation;
using testing::SimulationSchedule;

QString failureReport(const SimulationSchedule& schedule, const testing::SimulationOutcome& outcome)
{
    return outcome.violations.join(QLatin1Char('\n')) + QStringLiteral("\n\nSchedule:\n") + schedule.describe()
        + QStringLiteral("\n\nStatuses:\n") + outcome.statusLog.join(QLatin1Char('\n'))
        + QStringLiteral("\n\nLog:\n") + outcome.log.join(QLatin1Char('\n'));
}

// The first seeds of each draw, and the seeds that found a fault. The sanitizers look for
// memory and undefined-behaviour faults, not for broken rules, and run every schedule
// several times slower: there only the first five seeds that found a fault run (the
// two-computer tests go through the later mends' paths there too); the ordinary build runs
// every seed.
std::vector<std::uint64_t> seeds([[maybe_unused]] std::vector<std::uint64_t> first,
                                 const std::vector<std::uint64_t>& foundFaults)
{
#if defined(KELMAR_SANITIZER_RUNTIME)
    constexpr std::size_t underSanitizers = 5;
    return {foundFaults.begin(), foundFaults.begin() + std::min(foundFaults.size(), underSanitizers)};
#else
    first.insert(first.end(), foundFaults.begin(), foundFaults.end());
    return first;
#endif
}

class DriveSimulation : public ::testing::TestWithParam<std::uint64_t> {};

// The schedules of the first searches, as they drew them.
TEST_P(DriveSimulation, EveryComputerKeepsWhatWasMadeAndLosesWhatWasDeleted)
{
    const SimulationSchedule schedule = SimulationSchedule::generate(GetParam(), SimulationSchedule::Draw::first);
    const testing::SimulationOutcome outcome = runSimulation(schedule);
    EXPECT_TRUE(outcome.violations.isEmpty()) << failureReport(schedule, outcome).toStdString();
}

class DriveSimulationExtended : public ::testing::TestWithParam<std::uint64_t> {};

// With computers that leave for good, fresh restores at any step, kills, late joiners,
// slow uploads landing after later writes, lagging listings and the rest.
TEST_P(DriveSimulationExtended, EveryClaimHoldsWhenMadeAndAfterItsComputerLeaves)
{
    const SimulationSchedule schedule = SimulationSchedule::generate(GetParam(), SimulationSchedule::Draw::extended);
    const testing::SimulationOutcome outcome = runSimulation(schedule);
    EXPECT_TRUE(outcome.violations.isEmpty()) << failureReport(schedule, outcome).toStdString();
}

// A few seeds of the first searches, and every seed a search found failing, once mended:
// 1005, 1133, 1186, 1292: an answer cut off mid-way taken for a whole one;
// 2143, 3107: a first round whose look-up of the archive it created failed, yet said it synced;
// 1000, 1051, 1073, 1652: the first seeds that find an unreadable item file stopping the
// rounds, a restore undone by a stale deletions file, two main archives with one computer's
// items lost, and a restore that could not load a file yet said it restored.
INSTANTIATE_TEST_SUITE_P(Seeds, DriveSimulation,
                         ::testing::ValuesIn(seeds({1, 2, 3, 4},
                                                   {1005, 1133, 1186, 1292, 2143, 3107, 1000, 1051, 1073, 1652})));

// 300460: the first seed that finds a deletion lost when the deletions file is written
// over; 300642: a fresh restore while an item is deleted from the backup; 900011: a copy
// saved while a dated backup was saved left "up to date" in place.
// 1010182, 1012997: an item put back into the selection after the round chose, claimed
// "up to date"; 1011100, 1013043, 1014571: records kept from files trashed since, claimed
// synced; 1012676, 1016503: a file trashed since a lagging listing kept while the live one
// went; 1019967: an item deleted from a backup the user deleted meanwhile; 1102226: a record
// restored on two computers, one of which had deleted its copy before its round sent that;
// 1108377: emptied histories beside a cut main archive, whose rounds restored nothing and
// never folded the deleted items' files; 1200168: a fresh restore that folds while listings
// lag, which took the backup it restored as not yet on Drive; 1204778: the same with a
// merge of two main archives.
INSTANTIATE_TEST_SUITE_P(Seeds, DriveSimulationExtended,
                         ::testing::ValuesIn(seeds({1, 2, 3, 4, 5, 6, 7, 8},
                                                   {300460, 300642, 900011, 1010182, 1012997, 1011100, 1013043, 1014571,
                                                    1012676, 1016503, 1019967, 1102226, 1108377, 1200168, 1204778})));

class DriveSimulationOwnViews : public ::testing::TestWithParam<std::uint64_t> {};

// With each computer's own retention, clock and listing lag, time passing, the same text
// on several computers, kills between any two writes and the races the searches found.
TEST_P(DriveSimulationOwnViews, NoComputersSettingsClockOrViewCostsAnotherACopy)
{
    const SimulationSchedule schedule = SimulationSchedule::generate(GetParam(), SimulationSchedule::Draw::ownViews);
    const testing::SimulationOutcome outcome = runSimulation(schedule);
    EXPECT_TRUE(outcome.violations.isEmpty()) << failureReport(schedule, outcome).toStdString();
}

// The cheapest seed the search found for each fault of the code before its mend:
// 5000006: expiry on one computer wrote tombstones that deleted another computer's items;
// 5000044: a text skipped as identical to another computer's record, claimed synced while
// that record's deletion left it in no file; 5000101: two deletions from one dated backup
// at once, one of which came back; 5000182: a fresh computer whose listing lagged restored
// a trashed main archive, a deleted item with it; 5000143: "Synced" standing after another
// computer deleted the backup during the round; 5000079: a program killed between the
// index and the deleted identifiers, whose deletion came back; 5000018: a fresh restore
// past a deletions file it could not read, bringing back a deleted item; 5000777: an item
// file trashed since a lagging listing, read, its deleted item restored; 6001080: a program
// killed by a write of the round its sign-in started, judged before it was started again;
// 8101337: a record chosen from a lagging listing restored under the identifier another
// computer had just deleted, and deleted again by that tombstone; 6000353: "Synced"
// resting on an item file a lagging listing showed beside the main archive, both trashed
// with the backup; 6000980: a fresh restore whose paged listing skipped the deletions file
// (a file trashed between two pages) and brought back a deleted item; 5000099: a repeat
// skipped as identical to this computer's older item, which another computer's user
// deleted; 7200639: the same, the older item left out by another computer's expiry;
// 8100866: an item its maker's expiry dropped before it was ever sent, asked of a computer
// whose expiry leaves out the only other (older) item with its text, that computer's own;
// 9720162: the same with the maker's clock ahead and the older item held by a third
// computer; 9600259: the same for a repeat, the older items left out of a restore;
// 15007236, 15008762: an item deletion's file from a dated backup, sent by a program that
// hung up, landing after another computer deleted another item and then the whole backup,
// which came back with that item; 15007804: a deletion from the main backup still on its
// way when a program killed by its next write was started again (the judge took the
// deletion for one nobody made); 18004407: an item deleted from the main backup through a
// listing that still showed it after another computer deleted the backup (the judge
// excused that only within the shortest lag, not the computer's own); 18004804: "Synced"
// resting on item files the round wrote, which went with a backup another computer
// deleted while the round ran, as a lagging listing showed them beside the new backup's
// main archive; 22006259: an item file a round wrote while another computer deleted the
// backup, left the only copy of an item its round said it synced (the judge took a backup
// without a readable main archive for an empty one, though the next round takes such a
// file in; 22007873 alike); 22005534: a restore whose listing, 49 requests old and shifting as it was read
// page by page, showed the deletions file naming an item only after it had restored the
// item, which stayed.
INSTANTIATE_TEST_SUITE_P(Seeds, DriveSimulationOwnViews,
                         ::testing::ValuesIn(seeds({1, 2, 3, 4}, {5000006, 5000044, 5000101, 5000182, 5000143, 5000079,
                                                                  5000018, 5000777, 6001080, 8101337, 6000353, 6000980,
                                                                  5000099, 7200639, 8100866, 9720162, 9600259, 15007236,
                                                                  15008762, 15007804, 18004407,
                                                                  18004804, 22006259,
                                                                  22005534, 22007873})));

std::uint64_t numberFromEnvironment(const char* name, std::uint64_t fallback)
{
    const char* text = std::getenv(name);
    return text ? std::strtoull(text, nullptr, 10) : fallback;
}

// The long search: KELMAR_SIMULATION_FIRST_SEED and KELMAR_SIMULATION_SCHEDULES choose the
// seeds; each failing seed prints its schedule. Run by `make drive-simulation`.
TEST(DriveSimulationSearch, DISABLED_ManySchedules)
{
    const std::uint64_t first = numberFromEnvironment("KELMAR_SIMULATION_FIRST_SEED", 1000);
    const std::uint64_t count = numberFromEnvironment("KELMAR_SIMULATION_SCHEDULES", 100);
    QElapsedTimer clock;
    clock.start();
    std::uint64_t failures = 0;
    for (std::uint64_t seed = first; seed < first + count; ++seed) {
        const SimulationSchedule schedule = SimulationSchedule::generate(seed);
        const testing::SimulationOutcome outcome = runSimulation(schedule);
        if (outcome.violations.isEmpty())
            continue;
        ++failures;
        std::printf("FAILING SEED %llu\n%s\n\n", static_cast<unsigned long long>(seed),
                    failureReport(schedule, outcome).toStdString().c_str());
        std::fflush(stdout);
    }
    std::printf("drive simulation: %llu schedules, %llu failures, %.1f s\n", static_cast<unsigned long long>(count),
                static_cast<unsigned long long>(failures), static_cast<double>(clock.elapsed()) / 1000.0);
    EXPECT_EQ(failures, 0u);
}

} // namespace drive_simulation_tests
} // namespace kelmar
