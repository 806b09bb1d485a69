/*
 * Animates values per item and channel on one shared clock. Each move stores its start, its end,
 * its curve and the clock time at which it began. On every frame, each value is recomputed through
 * its curve, moves past their curve's duration are dropped, and stepped is emitted so the list
 * repaints. The clock starts when a move enters an empty table and stops once the table empties;
 * its running state is reported to the motion census on each change.
 */
#include "appearance/clipboard_transitions.h"

#include "appearance/clipboard_motion_census.h"

#include <QAbstractAnimation>

#include <functional>

namespace kelmar {

// A clock of Qt's animation timer that runs until it is stopped, telling its owner the
// time at each frame.
class ClipboardTransitionClock final : public QAbstractAnimation {
public:
    ClipboardTransitionClock(std::function<void(int)> frame, QObject* parent)
        : QAbstractAnimation(parent), frame_(std::move(frame))
    {
    }
    ~ClipboardTransitionClock() override
    {
        // Reports the stop of a clock destroyed while running, because the updateState override
        // cannot run once this destructor has finished.
        if (state() == Running)
            ClipboardMotionCensus::stateChanged(Stopped, Running);
    }

    // A duration of -1 makes the animation run until it is stopped, so the clock never ends by
    // itself.
    int duration() const override { return -1; }

protected:
    void updateCurrentTime(int now) override
    {
        if (state() == Running)
            frame_(now);
    }
    void updateState(State newState, State oldState) override
    {
        ClipboardMotionCensus::stateChanged(newState, oldState);
    }

private:
    std::function<void(int)> frame_;
};

ClipboardTransitions::ClipboardTransitions(QObject* parent)
    : QObject(parent), clock_(new ClipboardTransitionClock([this](int now) { tick(now); }, this))
{
}

ClipboardTransitions::~ClipboardTransitions() = default;

void ClipboardTransitions::moveFrom(const QUuid& item, int channel, double from, double to,
                                    const ClipboardMotionCurve& curve, bool reduceMotion)
{
    const Key key{item, channel};
    // With reduced motion, a zero-length curve or no distance, the channel jumps to its end. Any
    // move it had is dropped, and stepped is emitted only if there was one.
    if (reduceMotion || curve.milliseconds() <= 0 || from == to) {
        if (moves_.remove(key) > 0) {
            stopIfIdle();
            Q_EMIT stepped();
        }
        return;
    }
    const bool wasIdle = moves_.isEmpty();
    // The clock's time starts anew each time it starts.
    const int now = wasIdle ? 0 : clock_->currentTime();
    // Inserting replaces any existing move for the key, restarting it from `from`. The value
    // starts at `from`, so a paint before the next frame shows the start.
    moves_.insert(key, Move{from, to, curve, now, from});
    if (wasIdle)
        clock_->start();
    Q_EMIT stepped();
}

void ClipboardTransitions::moveTo(const QUuid& item, int channel, double atRest, double to,
                                  const ClipboardMotionCurve& curve, bool reduceMotion)
{
    // Example: a channel moving at 0.4 toward 1 and then told to go to 0 restarts from 0.4, not
    // from atRest.
    moveFrom(item, channel, value(item, channel, atRest), to, curve, reduceMotion);
}

double ClipboardTransitions::value(const QUuid& item, int channel, double atRest) const
{
    return movingValue(item, channel).value_or(atRest);
}

std::optional<double> ClipboardTransitions::movingValue(const QUuid& item, int channel) const
{
    const auto move = moves_.constFind(Key{item, channel});
    if (move == moves_.cend())
        return std::nullopt;
    return move->value;
}

bool ClipboardTransitions::isMoving(const QUuid& item, int channel) const
{
    return moves_.contains(Key{item, channel});
}

QList<QUuid> ClipboardTransitions::movingItems() const
{
    QList<QUuid> items;
    for (auto move = moves_.cbegin(); move != moves_.cend(); ++move)
        if (!items.contains(move.key().first))
            items << move.key().first;
    return items;
}

bool ClipboardTransitions::isChannelMoving(int channel) const
{
    for (auto move = moves_.cbegin(); move != moves_.cend(); ++move)
        if (move.key().second == channel)
            return true;
    return false;
}

void ClipboardTransitions::settle()
{
    if (moves_.isEmpty())
        return;
    moves_.clear();
    stopIfIdle();
    Q_EMIT stepped();
}

void ClipboardTransitions::forget(const QUuid& item)
{
    const auto before = moves_.size();
    // Removes every channel of the item in one pass; stepped is emitted only if something was
    // removed.
    moves_.removeIf([&item](const std::pair<const Key&, Move&>& move) { return move.first.first == item; });
    if (moves_.size() == before)
        return;
    stopIfIdle();
    Q_EMIT stepped();
}

void ClipboardTransitions::tick(int now)
{
    for (auto move = moves_.begin(); move != moves_.end();) {
        const double elapsed = now - move->startedAt;
        // A move is erased on the first frame at or past its duration, without setting its value
        // to the end. From then on, readers get their atRest value.
        if (elapsed >= move->curve.milliseconds()) {
            move = moves_.erase(move);
            continue;
        }
        // Example: from 0 to 1 with progressAt(elapsed) = 0.25 gives a value of 0.25.
        move->value = move->from + (move->to - move->from) * move->curve.progressAt(elapsed);
        ++move;
    }
    // stepped is emitted even when the last move has just ended, so the final frame is painted at
    // rest.
    stopIfIdle();
    Q_EMIT stepped();
}

void ClipboardTransitions::stopIfIdle()
{
    // The state check keeps stop from being called on a clock that is already stopped.
    if (moves_.isEmpty() && clock_->state() != QAbstractAnimation::Stopped)
        clock_->stop();
}

} // namespace kelmar

#include "moc_clipboard_transitions.cpp"
