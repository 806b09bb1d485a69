#pragma once

#include "appearance/clipboard_motion_curve.h"

#include <QHash>
#include <QObject>
#include <QUuid>

#include <optional>
#include <utility>

namespace kelmar {

class ClipboardTransitionClock;

// Values that move for the items of a painted list, by item and channel: a row's hover,
// its selection, its "Copied ✓", its pin. A delegate asks for each value as it paints and
// names the value at rest, which it gets while that value does not move. One clock runs
// while any value moves and stops with the last; a move whose end is reached is
// forgotten. With reduced motion nothing moves: every value is at its end at once.
class ClipboardTransitions final : public QObject {
    Q_OBJECT

public:
    explicit ClipboardTransitions(QObject* parent = nullptr);
    ~ClipboardTransitions() override;

    // Moves the item's channel from `from` to `to` along the curve (from `from` even
    // when it moves already).
    void moveFrom(const QUuid& item, int channel, double from, double to, const ClipboardMotionCurve& curve,
                  bool reduceMotion);
    // Moves the item's channel to `to`: from where it is when it moves already, else from
    // `atRest` (the value it showed before the change).
    void moveTo(const QUuid& item, int channel, double atRest, double to, const ClipboardMotionCurve& curve,
                bool reduceMotion);

    // The channel's value now, `atRest` while it does not move.
    double value(const QUuid& item, int channel, double atRest) const;
    std::optional<double> movingValue(const QUuid& item, int channel) const;
    bool isMoving(const QUuid& item, int channel) const;
    bool isMoving() const { return !moves_.isEmpty(); }
    // The items with a moving channel.
    QList<QUuid> movingItems() const;
    // Whether any item's channel moves.
    bool isChannelMoving(int channel) const;

    // Ends every move at once (the list was hidden, or its rows were replaced).
    void settle();
    // Ends the item's moves at once.
    void forget(const QUuid& item);

Q_SIGNALS:
    // Values moved: the list paints again. Also emitted when the last one came to rest.
    void stepped();

private:
    struct Move {
        double from = 0;
        double to = 0;
        ClipboardMotionCurve curve = ClipboardMotionCurve::standard();
        int startedAt = 0;
        double value = 0;
    };
    using Key = std::pair<QUuid, int>;

    void tick(int now);
    void stopIfIdle();

    QHash<Key, Move> moves_;
    ClipboardTransitionClock* clock_ = nullptr;
};

} // namespace kelmar
