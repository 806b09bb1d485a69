/*
 * Generates the randomized schedule for a seed and turns it into numbered lines a person can read.
 * generate draws the classic steps from one Mersenne Twister stream. Depending on the draw, it
 * interleaves extended and own-view steps taken from two further streams that are seeded from the
 * same seed, so the first stream yields the same numbers whatever the draw. Each stream picks a
 * kind by a weighted draw over its table through drawKind, and drawOwnViewSteps may turn one draw
 * into a short scripted race of several steps. describe prints the settings, each computer's
 * traits and one line per step.
 */
#include "drive_simulation.h"

#include <cstdlib>
#include <functional>
#include <iterator>
#include <random>

namespace kelmar::testing {
namespace {

using Kind = SimulationStep::Kind;

// How often each step is drawn, relative to the others.
struct StepWeight final {
    Kind kind;
    // A weight of zero gives a kind no slice of the draw, so drawKind never returns it from this
    // table.
    int weight;
};
// Classic steps, drawn from the first stream. The weights sum to 80, so copy and sync are each
// drawn about one time in five.
constexpr StepWeight scheduleWeights[] = {
    {Kind::copy, 16},
    {Kind::remove, 6},
    {Kind::pin, 3},
    {Kind::clear, 1},
    {Kind::sync, 16},
    {Kind::saveDatedBackup, 3},
    {Kind::restoreLatest, 3},
    {Kind::restoreDated, 3},
    {Kind::disconnect, 2},
    {Kind::signIn, 0}, // drawn only for a computer that is disconnected (below)
    {Kind::hold, 7},
    {Kind::answerOldest, 6},
    {Kind::answerAnyHeld, 5},
    {Kind::failWithServerError, 2},
    {Kind::failWithRateLimit, 2},
    {Kind::cutBeforeWork, 2},
    {Kind::cutAfterWork, 2},
    {Kind::placeUnreadableItemFile, 1},
};
// The steps an extended schedule adds between those, from a second stream of numbers, so
// that a seed's first steps stay what the first searches drew.
constexpr StepWeight extendedWeights[] = {
    {Kind::sync, 6},
    {Kind::retire, 4},
    {Kind::freshRestore, 3},
    {Kind::slowUploads, 4},
    {Kind::killAndRestart, 2},
    {Kind::join, 1},
    {Kind::toggleAutomaticSync, 1},
    {Kind::togglePinnedOnly, 1},
    {Kind::edit, 2},
    {Kind::deleteMainBackup, 1},
    {Kind::deleteDatedBackup, 1},
    {Kind::deleteItemOfMainBackup, 2},
    {Kind::deleteItemOfDatedBackup, 1},
    {Kind::endToken, 2},
    {Kind::failWithQuota, 1},
    {Kind::emptyTrash, 1},
    {Kind::commitAbandoned, 3},
    {Kind::hold, 3},
    {Kind::placeUnreadableFile, 1},
};

// The steps of each computer's own settings, clock and view, from a third stream.
constexpr StepWeight ownViewWeights[] = {
    {Kind::timePasses, 4},
    {Kind::toggleExpiry, 1},
    {Kind::automaticRoundFires, 3},
    {Kind::killAtWrite, 3},
    {Kind::failWithTooManyRequests, 1},
    {Kind::damageDeletionsRead, 2},
    {Kind::deleteItemOfDatedBackup, 2}, // drawn as a race of two computers (below)
    {Kind::saveDatedBackup, 2},
    {Kind::slowUploads, 2},
    {Kind::freshRestore, 2},
    {Kind::copy, 3},
    {Kind::remove, 2},
    {Kind::sync, 3},
    {Kind::deleteMainBackup, 1}, // drawn as a race with a slow round (below)
};
// A computer's traits: about one in three deletes items after 30 days, one in four keeps
// 50 items, clocks up to 60 days apart, and half see listings a few requests old.
constexpr int clockSkewsInDays[] = {0, 0, 0, 0, 1, -1, 2, -15, 31, 45, -29};
constexpr int mostClockSpreadDays = 60;
constexpr int mostListingDelay = 10;
// Passing days: a day or two, or enough for items to expire.
constexpr int passingDays[] = {1, 2, 10, 20, 31};
// Texts copied on several computers.
constexpr int sharedTexts = 3;

// Every item's text is its own, so the histories stay below their item limit.
constexpr int mostCopiesPerSchedule = 30;
// Computers at most, joiners included.
constexpr int mostMachines = 5;

// Maps a number in [0, total weight) to the kind whose slice of the running weights holds it. In
// the classic table, 20 is past copy's 16, leaving 4, which falls in remove's 6. The fallback to
// the first kind is reached only when draw is not below the total.
template <std::size_t size>
Kind drawKind(const StepWeight (&weights)[size], int draw)
{
    for (const StepWeight& each : weights) {
        if (draw < each.weight)
            return each.kind;
        draw -= each.weight;
    }
    return weights[0].kind;
}

// The bound passed to a stream before drawKind: 80 for the classic table, 40 for the extended one
// and 31 for the own-view one.
template <std::size_t size>
int totalWeight(const StepWeight (&weights)[size])
{
    int total = 0;
    for (const StepWeight& each : weights)
        total += each.weight;
    return total;
}

// One step of the third stream, or a short race of two computers made of such steps.
void drawOwnViewSteps(std::vector<SimulationStep>& steps, int machines, const std::function<int(int)>& below)
{
    // The kind, machine and choice are drawn in this fixed order before any kind-specific draw, so
    // every kind starts from the same three numbers.
    SimulationStep step;
    step.kind = drawKind(ownViewWeights, below(totalWeight(ownViewWeights)));
    step.machine = below(machines);
    step.choice = below(1000);
    // A second computer that is never step.machine when there are at least two. For example, with
    // 3 computers and machine 2, a draw of 1 gives (2 + 1 + 1) % 3 = 1. The max keeps the bound at
    // least 1, since a modulo by zero is undefined.
    const int other = (step.machine + 1 + below(std::max(machines - 1, 1))) % machines;
    // Queues a slowUploads step of count 1, so that computer's next main archive upload lands only
    // when it is answered.
    const auto slow = [&](int machine) {
        SimulationStep slowing;
        slowing.kind = Kind::slowUploads;
        slowing.machine = machine;
        slowing.count = 1;
        steps.push_back(slowing);
    };
    // Queues an answerOldest step, which releases the earliest held request. The races end with it
    // so that the slow write lands after the others.
    const auto answer = [&] {
        SimulationStep answering;
        answering.kind = Kind::answerOldest;
        steps.push_back(answering);
    };
    switch (step.kind) {
    case Kind::timePasses:
        // 31 days is enough to pass the 30-day expiry; 1 and 2 days are not.
        step.count = passingDays[below(static_cast<int>(std::size(passingDays)))];
        break;
    case Kind::automaticRoundFires:
        // 0 starts the round now; 1 starts it right after the computer's next action.
        step.count = below(2);
        break;
    case Kind::killAtWrite: {
        // Half the time just before one of the first writes of the user's next action.
        step.count = below(2) == 0 ? below(4) : below(12);
        // The kill is queued before its action, so for a count of 0 to 3 the writes it counts are
        // the ones that action makes.
        steps.push_back(step);
        // A count of 4 to 11, drawn only by below(12), adds no action; the kill then waits for
        // whatever writes later steps make.
        if (step.count >= 4)
            return;
        static constexpr Kind actions[] = {Kind::remove, Kind::clear, Kind::copy, Kind::sync, Kind::pin};
        SimulationStep action;
        action.kind = actions[below(static_cast<int>(std::size(actions)))];
        action.machine = step.machine;
        action.choice = below(1000);
        steps.push_back(action);
        return;
    }
    case Kind::slowUploads:
        // One or two slow uploads.
        step.count = 1 + below(2);
        break;
    case Kind::freshRestore: {
        step.count = below(2);
        // Half the time the fresh restore stands alone; otherwise the scripted series below is
        // queued before it.
        if (below(2) == 0)
            break;
        // A computer deletes a backed-up item, copies past the fold threshold, and another
        // round tidies what the fold replaced; a new computer's first listing is older
        // than all of that.
        const auto add = [&](Kind kind, int machine) {
            SimulationStep each;
            each.kind = kind;
            each.machine = machine;
            each.choice = below(1000);
            steps.push_back(each);
        };
        // Two copies and a sync put items on Drive before one of them is deleted. Four more copies
        // and a sync follow, then the other computer syncs.
        add(Kind::copy, step.machine);
        add(Kind::copy, step.machine);
        add(Kind::sync, step.machine);
        add(Kind::remove, step.machine);
        for (int copy = 0; copy < 4; ++copy)
            add(Kind::copy, step.machine);
        add(Kind::sync, step.machine);
        add(Kind::sync, other);
        // choice % 50 ends up in 30 to 49, the fresh computer's listing delay. For example, draws
        // of 7 and 12 give 350 + 30 + 12 = 392, a delay of 42 requests; the largest choice is 950
        // + 49 = 999, still below 1000.
        step.choice = 50 * below(20) + 30 + below(20);
        break;
    }
    case Kind::deleteItemOfDatedBackup: {
        // Two computers delete different items of one dated backup; the first one's
        // rewrite is slow and lands after the second's.
        slow(step.machine);
        steps.push_back(step);
        SimulationStep second = step;
        second.machine = other;
        // count 1 makes the second computer delete the record one past choice, a different item of
        // the same dated backup, while the first step keeps count 0.
        second.count = 1;
        steps.push_back(second);
        // Releasing the oldest held request lands the first rewrite after the second computer's.
        answer();
        return;
    }
    case Kind::copy:
        if (below(3) == 0) {
            // Two computers copy the same text and back it up; the first deletes its copy.
            const int text = 1 + below(sharedTexts);
            // Both computers copy the text and sync, so both copies are backed up before the
            // deletion.
            for (const int machine : {step.machine, other}) {
                SimulationStep copying = step;
                copying.machine = machine;
                copying.count = text;
                steps.push_back(copying);
                SimulationStep syncing = copying;
                syncing.kind = Kind::sync;
                steps.push_back(syncing);
            }
            // The deletion is made on step.machine, the first copier, while the other computer
            // still holds the same text.
            SimulationStep removing = step;
            removing.kind = Kind::remove;
            removing.count = text;
            steps.push_back(removing);
            SimulationStep syncing = removing;
            syncing.kind = Kind::sync;
            steps.push_back(syncing);
            return;
        }
        // Otherwise, half the copies are of a text of their own and half are of a shared text.
        step.count = below(2) == 0 ? 0 : 1 + below(sharedTexts);
        break;
    case Kind::deleteMainBackup: {
        // A round whose upload is slow while another computer deletes the backup.
        slow(other);
        SimulationStep syncing;
        syncing.kind = Kind::sync;
        syncing.machine = other;
        steps.push_back(syncing);
        steps.push_back(step);
        answer();
        return;
    }
    default:
        break;
    }
    steps.push_back(step);
}

} // namespace

QString SimulationSchedule::machineName(int machine)
{
    // Computers are lettered from A: 0 is A, and 4, the last of mostMachines, is E.
    return QString(QChar(u'A' + machine));
}

SimulationSchedule SimulationSchedule::generate(std::uint64_t seed, Draw draw)
{
    // The first stream: the settings and every classic step come from it alone.
    std::mt19937_64 random(seed);
    // Plain modulo: the same numbers with every standard library.
    const auto below = [&random](int bound) { return static_cast<int>(random() % static_cast<std::uint64_t>(bound)); };
    SimulationSchedule schedule;
    schedule.seed = seed;
    schedule.draw = draw;
    const bool extended = draw >= Draw::extended;
    const bool ownViews = draw >= Draw::ownViews;
    // 2 to 4 computers, a fold threshold of 2 to 4 and 25 to 55 classic steps, drawn before
    // anything that depends on the draw.
    schedule.machines = 2 + below(3);
    schedule.foldThreshold = 2 + below(3);
    const int length = 25 + below(31);
    // The second and third streams are seeded with the seed XORed with a fixed constant each, so
    // they differ from the first stream but are still fixed by the seed.
    std::mt19937_64 more(seed ^ 0x9e3779b97f4a7c15ull);
    const auto belowMore = [&more](int bound) { return static_cast<int>(more() % static_cast<std::uint64_t>(bound)); };
    std::mt19937_64 own(seed ^ 0xc2b2ae3d27d4eb4full);
    const auto belowOwn = [&own](int bound) { return static_cast<int>(own() % static_cast<std::uint64_t>(bound)); };
    // The index of the classic step after which a copyMany step is inserted, or -1 for none; about
    // one extended schedule in eight gets one.
    int manyAt = -1;
    if (extended) {
        // A third of the time listings show changes at once; otherwise they lag 1 to 6 requests.
        schedule.listingLag = belowMore(3) == 0 ? 0 : 1 + belowMore(6);
        // Half the time pages hold any number of files; otherwise they hold at most 1 to 4.
        schedule.listingPageLimit = belowMore(2) == 0 ? 0 : 1 + belowMore(4);
        manyAt = belowMore(8) == 0 ? belowMore(length) : -1;
    }
    // Every slot up to mostMachines exists whatever the draw, so a computer that joins later has
    // traits to read.
    schedule.computers.resize(static_cast<std::size_t>(mostMachines));
    if (ownViews) {
        // Page tokens that name a place only come into play when pages are limited.
        schedule.pageTokensByPlace = schedule.listingPageLimit > 0 && belowOwn(2) == 0;
        int earliest = 0;
        int latest = 0;
        for (SimulatedComputerTraits& traits : schedule.computers) {
            traits.expires = belowOwn(3) == 0;
            traits.itemLimit = belowOwn(4) == 0 ? 50 : 5000;
            // Half the computers see Drive as it is now; the rest see it 1 to 10 requests back.
            traits.listingDelay = belowOwn(2) == 0 ? 0 : 1 + belowOwn(mostListingDelay);
            const int skew = clockSkewsInDays[belowOwn(static_cast<int>(std::size(clockSkewsInDays)))];
            // A skew that would stretch the spread past 60 days is dropped, and that clock stays
            // true. earliest and latest start at 0, so the true time counts as one end. For
            // example, once 45 is taken, -29 would make a spread of 74 days and is skipped.
            if (std::max(latest, skew) - std::min(earliest, skew) <= mostClockSpreadDays) {
                traits.clockSkewDays = skew;
                earliest = std::min(earliest, skew);
                latest = std::max(latest, skew);
            }
        }
    }
    // Counts joiners as well. Extended and own-view steps may address joiners, while classic steps
    // only use the first schedule.machines computers.
    int machines = schedule.machines;
    // Whether each computer is signed in; only the classic steps change it.
    std::vector<bool> connected(static_cast<std::size_t>(mostMachines), true);
    // Classic copies so far, capped at mostCopiesPerSchedule.
    int copies = 0;
    // Classic steps queued so far; the loop ends after length of them.
    int classic = 0;
    while (classic < length) {
        SimulationStep step;
        step.machine = below(schedule.machines);
        step.choice = below(1000);
        // A disconnected computer's user signs in again sooner or later.
        if (!connected[static_cast<std::size_t>(step.machine)] && below(4) == 0) {
            // A draw for a disconnected computer becomes a sign-in about one time in four.
            step.kind = Kind::signIn;
            connected[static_cast<std::size_t>(step.machine)] = true;
        } else {
            step.kind = drawKind(scheduleWeights, below(totalWeight(scheduleWeights)));
            // Copies past the 30th become sync rounds; only classic copies are counted.
            if (step.kind == Kind::copy && ++copies > mostCopiesPerSchedule)
                step.kind = Kind::sync;
            if (step.kind == Kind::disconnect) {
                // A disconnect of a computer that is already disconnected is dropped and the step
                // redrawn. classic does not advance, although the stream has moved on.
                if (!connected[static_cast<std::size_t>(step.machine)])
                    continue;
                connected[static_cast<std::size_t>(step.machine)] = false;
            }
            if (step.kind == Kind::hold)
                step.count = 1 + below(3);
            if (step.kind == Kind::restoreLatest || step.kind == Kind::restoreDated)
                step.count = below(2);
        }
        // Some copies are of a text another computer may copy too.
        if (ownViews && step.kind == Kind::copy && belowOwn(4) == 0)
            step.count = 1 + belowOwn(sharedTexts);
        schedule.steps.push_back(step);
        if (!extended)
            ++classic;
        else if (classic++ == manyAt) {
            SimulationStep many;
            many.kind = Kind::copyMany;
            // This draws from machines, so copyMany may fall on a joiner.
            many.machine = belowMore(machines);
            // 100 to 349 items.
            many.count = 100 + belowMore(250);
            schedule.steps.push_back(many);
        }
        // About one classic step in three is followed by an extended step.
        if (extended && belowMore(3) == 0) {
            SimulationStep extra;
            extra.kind = drawKind(extendedWeights, belowMore(totalWeight(extendedWeights)));
            extra.machine = belowMore(machines);
            extra.choice = belowMore(1000);
            bool keep = true;
            // A join names the next unused computer and grows machines. At five computers the join
            // is still drawn, using up the stream's numbers, but it is dropped.
            if (extra.kind == Kind::join) {
                if (machines == mostMachines)
                    keep = false;
                else
                    extra.machine = machines++;
            }
            if (extra.kind == Kind::hold || extra.kind == Kind::slowUploads)
                extra.count = 1 + belowMore(3);
            // count 1 makes the token's renewal fail once.
            if (extra.kind == Kind::endToken)
                extra.count = belowMore(2);
            if (extra.kind == Kind::placeUnreadableFile)
                extra.count = 1 + belowMore(2);
            if (keep)
                schedule.steps.push_back(extra);
        }
        // About one classic step in four is followed by own-view steps, which may also address
        // joiners.
        if (ownViews && belowOwn(4) == 0)
            drawOwnViewSteps(schedule.steps, machines, belowOwn);
    }
    return schedule;
}

// A delay of 0 to 49 requests, taken from the step's choice. A plain choice below 1000 can give
// any of them, while the scripted series in drawOwnViewSteps gives 30 to 49.
int SimulationSchedule::listingDelayOfFreshComputer(const SimulationStep& step)
{
    // A new computer's first listing may be older than any of the computers in use see:
    // from before the last fold and tidy, say.
    return step.choice % 50;
}

QString SimulationSchedule::describe() const
{
    const auto count = [](const SimulationStep& step) { return step.count; };
    QStringList lines;
    // The first line gives the schedule's settings; a page limit of 0 reads as any number of
    // files.
    lines.append(QStringLiteral("seed %1: %2 computers, item files folded beyond %3, listings lag up to %4 requests, "
                                "pages of at most %5 files")
                     .arg(seed)
                     .arg(machines)
                     .arg(foldThreshold)
                     .arg(listingLag)
                     .arg(listingPageLimit == 0 ? QStringLiteral("any number of") : QString::number(listingPageLimit)));
    // Traits only vary from the ownViews draw on, so earlier draws list none.
    if (draws(Draw::ownViews)) {
        if (pageTokensByPlace)
            lines.append(QStringLiteral("page tokens name a place in the listing"));
        // One line for every slot in computers, joiners included, whether or not that computer
        // takes part.
        for (std::size_t index = 0; index < computers.size(); ++index) {
            const SimulatedComputerTraits& traits = computers[index];
            lines.append(QStringLiteral("%1: %2, keeps %3 items, clock %4 days %5, listings %6 requests old")
                             .arg(machineName(static_cast<int>(index)),
                                  traits.expires ? QStringLiteral("deletes items after 30 days")
                                                 : QStringLiteral("keeps items of any age"))
                             .arg(traits.itemLimit)
                             .arg(std::abs(traits.clockSkewDays))
                             .arg(traits.clockSkewDays < 0 ? QStringLiteral("behind") : QStringLiteral("ahead"))
                             .arg(traits.listingDelay));
        }
    }
    int number = 0;
    for (const SimulationStep& step : steps) {
        const QString who = machineName(step.machine);
        QString text;
        switch (step.kind) {
        case Kind::copy:
            text = step.count == 0 ? QStringLiteral("%1 copies a new item").arg(who)
                                   : QStringLiteral("%1 copies the shared text %2").arg(who).arg(step.count);
            break;
        case Kind::remove:
            text = step.count == 0 ? QStringLiteral("%1 deletes its item #%2 (counted modulo its items)").arg(who).arg(step.choice)
                                   : QStringLiteral("%1 deletes its copy of the shared text %2").arg(who).arg(step.count);
            break;
        case Kind::pin:
            text = QStringLiteral("%1 pins or unpins its item #%2").arg(who).arg(step.choice);
            break;
        case Kind::clear:
            text = QStringLiteral("%1 clears its history (pinned items stay)").arg(who);
            break;
        case Kind::sync:
            text = QStringLiteral("%1 starts a sync round").arg(who);
            break;
        case Kind::saveDatedBackup:
            text = QStringLiteral("%1 saves a dated backup").arg(who);
            break;
        case Kind::restoreLatest:
        case Kind::restoreDated:
            text = QStringLiteral("%1 opens %2 and restores %3")
                       .arg(who,
                            step.kind == Kind::restoreLatest ? QStringLiteral("the main backup")
                                                             : QStringLiteral("dated backup #%1").arg(step.choice),
                            step.count == 0 ? QStringLiteral("every item shown")
                                            : QStringLiteral("item #%1 shown").arg(step.choice));
            break;
        case Kind::disconnect:
            text = QStringLiteral("%1 disconnects Google Drive").arg(who);
            break;
        case Kind::signIn:
            text = QStringLiteral("%1 signs in again and confirms the account").arg(who);
            break;
        case Kind::hold:
            text = QStringLiteral("Drive holds the next %1 requests of %2").arg(step.count).arg(who);
            break;
        case Kind::answerOldest:
            text = QStringLiteral("Drive answers the oldest held request");
            break;
        case Kind::answerAnyHeld:
            text = QStringLiteral("Drive answers held request #%1 (out of order)").arg(step.choice);
            break;
        case Kind::failWithServerError:
            text = QStringLiteral("Drive answers the next request of %1 with 500").arg(who);
            break;
        case Kind::failWithRateLimit:
            text = QStringLiteral("Drive answers the next request of %1 with 403 rate limit").arg(who);
            break;
        case Kind::cutBeforeWork:
            text = QStringLiteral("Drive cuts the connection of the next request of %1").arg(who);
            break;
        case Kind::cutAfterWork:
            text = QStringLiteral("Drive does the next request of %1, then cuts its answer").arg(who);
            break;
        case Kind::placeUnreadableItemFile:
            // The parity of choice picks a damaged file or one of a newer version.
            text = step.choice % 2 == 0 ? QStringLiteral("a damaged item file appears on Drive")
                                        : QStringLiteral("an item file of a newer version appears on Drive");
            break;
        case Kind::retire:
            text = QStringLiteral("%1 is never used again once a round of it said it synced").arg(who);
            break;
        case Kind::slowUploads:
            text = QStringLiteral("the next %1 main archive uploads of %2 are slow").arg(step.count).arg(who);
            break;
        case Kind::freshRestore:
            text = QStringLiteral("a new computer restores the backup (and is judged)");
            // The fresh computer's listing delay and damaged read are shown only from the ownViews
            // draw on.
            if (draws(Draw::ownViews))
                text += QStringLiteral(", its listings %1 requests old%2")
                            .arg(listingDelayOfFreshComputer(step))
                            .arg(step.count == 1 ? QStringLiteral(", its first read of the deletions file damaged") : QString());
            break;
        case Kind::killAndRestart:
            text = QStringLiteral("%1 is killed mid-work and started again from its disk").arg(who);
            break;
        case Kind::join:
            text = QStringLiteral("%1 joins the account").arg(who);
            break;
        case Kind::toggleAutomaticSync:
            text = QStringLiteral("%1 switches automatic sync on or off").arg(who);
            break;
        case Kind::togglePinnedOnly:
            text = QStringLiteral("%1 switches backing up pinned items only on or off").arg(who);
            break;
        case Kind::copyMany:
            text = QStringLiteral("%1 copies %2 items, every fifth a picture").arg(who).arg(count(step));
            break;
        case Kind::edit:
            text = QStringLiteral("%1 edits its item #%2 and saves it as a new item").arg(who).arg(step.choice);
            break;
        case Kind::deleteMainBackup:
            text = QStringLiteral("%1 deletes the main backup").arg(who);
            break;
        case Kind::deleteDatedBackup:
            text = QStringLiteral("%1 deletes dated backup #%2").arg(who).arg(step.choice);
            break;
        case Kind::deleteItemOfMainBackup:
            text = QStringLiteral("%1 deletes item #%2 of the main backup").arg(who).arg(step.choice);
            break;
        case Kind::deleteItemOfDatedBackup:
            // The item is choice + count, so the second of a race's two deletions, with count 1,
            // names the next item.
            text = QStringLiteral("%1 deletes item #%2 of dated backup #%3").arg(who).arg(step.choice + step.count).arg(step.choice);
            break;
        case Kind::endToken:
            text = step.count == 1 ? QStringLiteral("Google ends the token of %1 early and refuses its next renewal").arg(who)
                                   : QStringLiteral("Google ends the token of %1 early").arg(who);
            break;
        case Kind::failWithQuota:
            text = QStringLiteral("Drive refuses the next upload of %1: storage quota exceeded").arg(who);
            break;
        case Kind::emptyTrash:
            text = QStringLiteral("the user empties the Drive trash");
            break;
        case Kind::commitAbandoned:
            text = QStringLiteral("Drive carries out abandoned upload #%1").arg(step.choice);
            break;
        case Kind::placeUnreadableFile:
            text = QStringLiteral("a %1 %2 appears on Drive")
                       .arg(step.choice % 2 == 0 ? QStringLiteral("cut") : QStringLiteral("later version's"),
                            step.count == 1 ? QStringLiteral("main archive") : QStringLiteral("deletions file"));
            break;
        case Kind::timePasses:
            text = QStringLiteral("%1 days pass").arg(step.count);
            break;
        case Kind::toggleExpiry:
            text = QStringLiteral("%1 switches deleting items after 30 days on or off").arg(who);
            break;
        case Kind::automaticRoundFires:
            text = step.count == 0 ? QStringLiteral("the waiting automatic round of %1 starts").arg(who)
                                   : QStringLiteral("the waiting automatic round of %1 starts during its next action").arg(who);
            break;
        case Kind::killAtWrite:
            // The step counts writes from zero, so count 0 is printed as write 1. An odd choice
            // means a Drive write lands first.
            text = QStringLiteral("%1 is killed just before its %2th next write%3, and started again from its disk")
                       .arg(who)
                       .arg(step.count + 1)
                       .arg(step.choice % 2 == 1 ? QStringLiteral(" (a Drive write lands first)") : QString());
            break;
        case Kind::failWithTooManyRequests:
            text = QStringLiteral("Drive answers the next request of %1 with 429").arg(who);
            break;
        case Kind::damageDeletionsRead:
            text = QStringLiteral("the next download of the deletions file by %1 arrives damaged").arg(who);
            break;
        }
        // Steps are numbered from 1 and padded to a width of two.
        lines.append(QStringLiteral("%1. %2").arg(++number, 2).arg(text));
    }
    // The lines are joined by newlines, with none after the last.
    return lines.join(QLatin1Char('\n'));
}

} // namespace kelmar::testing
