#include "drive_simulation.h"

#include <random>

namespace kelmar::testing {
namespace {

using Kind = SimulationStep::Kind;

// How often each step is drawn, relative to the others.
struct StepWeight final {
    Kind kind;
    int weight;
};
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

// Every item's text is its own, so the histories stay below their item limit.
constexpr int mostCopiesPerSchedule = 30;

} // namespace

QString SimulationSchedule::machineName(int machine)
{
    return QString(QChar(u'A' + machine));
}

SimulationSchedule SimulationSchedule::generate(std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    // Plain modulo: the same numbers with every standard library.
    const auto below = [&random](int bound) { return static_cast<int>(random() % static_cast<std::uint64_t>(bound)); };
    SimulationSchedule schedule;
    schedule.seed = seed;
    schedule.machines = 2 + below(3);
    schedule.foldThreshold = 2 + below(3);
    const int length = 25 + below(31);
    std::vector<bool> connected(static_cast<std::size_t>(schedule.machines), true);
    int copies = 0;
    int total = 0;
    for (const StepWeight& each : scheduleWeights)
        total += each.weight;
    while (static_cast<int>(schedule.steps.size()) < length) {
        SimulationStep step;
        step.machine = below(schedule.machines);
        step.choice = below(1000);
        // A disconnected computer's user signs in again sooner or later.
        if (!connected[static_cast<std::size_t>(step.machine)] && below(4) == 0) {
            step.kind = Kind::signIn;
            connected[static_cast<std::size_t>(step.machine)] = true;
            schedule.steps.push_back(step);
            continue;
        }
        int draw = below(total);
        for (const StepWeight& each : scheduleWeights) {
            if (draw < each.weight) {
                step.kind = each.kind;
                break;
            }
            draw -= each.weight;
        }
        if (step.kind == Kind::copy && ++copies > mostCopiesPerSchedule)
            step.kind = Kind::sync;
        if (step.kind == Kind::disconnect) {
            if (!connected[static_cast<std::size_t>(step.machine)])
                continue;
            connected[static_cast<std::size_t>(step.machine)] = false;
        }
        if (step.kind == Kind::hold)
            step.count = 1 + below(3);
        if (step.kind == Kind::restoreLatest || step.kind == Kind::restoreDated)
            step.count = below(2);
        schedule.steps.push_back(step);
    }
    return schedule;
}

QString SimulationSchedule::describe() const
{
    QStringList lines;
    lines.append(QStringLiteral("seed %1: %2 computers, item files folded beyond %3")
                     .arg(seed)
                     .arg(machines)
                     .arg(foldThreshold));
    int number = 0;
    for (const SimulationStep& step : steps) {
        const QString who = machineName(step.machine);
        QString text;
        switch (step.kind) {
        case Kind::copy:
            text = QStringLiteral("%1 copies a new item").arg(who);
            break;
        case Kind::remove:
            text = QStringLiteral("%1 deletes its item #%2 (counted modulo its items)").arg(who).arg(step.choice);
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
            text = step.choice % 2 == 0 ? QStringLiteral("a damaged item file appears on Drive")
                                        : QStringLiteral("an item file of a newer version appears on Drive");
            break;
        }
        lines.append(QStringLiteral("%1. %2").arg(++number, 2).arg(text));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace kelmar::testing
