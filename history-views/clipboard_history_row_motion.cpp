/*
 * Turns the history list's changes of hover, selection, copied mark, pin and new-item flash into
 * per-record transitions on numbered channels, which the row delegate reads as it paints. Every
 * change goes through transitions_, and its stepped signal is passed on so the list can repaint. A
 * handover takes the channel of the row it leaves toward 0 and that of the row it reaches toward
 * 1. Any move jumps to its end when motion is reduced, when the caller asks for no animation, or
 * when the list is not visible; hiding the list settles every transition at once.
 */
#include "history-views/clipboard_history_row_motion.h"

#include "appearance/clipboard_appearance_environment.h"
#include "appearance/clipboard_symbol_bounce.h"

#include <QEvent>
#include <QWidget>

namespace kelmar {

ClipboardHistoryRowMotion::ClipboardHistoryRowMotion(QWidget& list) : ClipboardHistoryRowMotion(list, Springs()) {}

ClipboardHistoryRowMotion::ClipboardHistoryRowMotion(QWidget& list, Springs springs)
    : QObject(&list), list_(list), springs_(std::move(springs))
{
    // Each step of any transition comes out as this object's stepped signal, so a single
    // connection is enough to repaint the list.
    connect(&transitions_, &ClipboardTransitions::stepped, this, &ClipboardHistoryRowMotion::stepped);
    // Watching the list itself is what lets a Hide event reach eventFilter and settle the motion.
    list_.installEventFilter(this);
}

bool ClipboardHistoryRowMotion::reducesMotion() const
{
    return ClipboardAppearanceEnvironment::valuesFor(&list_).reduceMotion;
}

bool ClipboardHistoryRowMotion::eventFilter(QObject* watched, QEvent* event)
{
    // Settling on hide leaves every channel at its end value, so a list shown again starts at rest
    // instead of in the middle of a move.
    if (watched == &list_ && event->type() == QEvent::Hide)
        transitions_.settle();
    return QObject::eventFilter(watched, event);
}

void ClipboardHistoryRowMotion::handOver(int channel, const std::optional<QUuid>& from,
                                         const std::optional<QUuid>& to, const ClipboardMotionCurve& curve,
                                         bool animated)
{
    // The same row, or no row on both sides, changes nothing, and no channel restarts: a hover
    // that stays on one record does not replay its spring.
    if (from == to)
        return;
    // A list nobody sees shows every change at once.
    const bool reduce = !animated || reducesMotion() || !list_.isVisible();
    // Either side may be absent, as when the pointer enters the list (no from) or leaves it (no
    // to).
    if (from)
        transitions_.moveTo(*from, channel, 1, 0, curve, reduce);
    if (to)
        transitions_.moveTo(*to, channel, 0, 1, curve, reduce);
}

void ClipboardHistoryRowMotion::hoverMoved(const std::optional<QUuid>& from, const std::optional<QUuid>& to)
{
    handOver(hoverChannel, from, to, springs_.hover);
}

void ClipboardHistoryRowMotion::selectionMoved(const std::optional<QUuid>& from, const std::optional<QUuid>& to,
                                               bool animated)
{
    handOver(selectionChannel, from, to, springs_.selection, animated);
}

void ClipboardHistoryRowMotion::copiedMoved(const std::optional<QUuid>& from, const std::optional<QUuid>& to)
{
    // The mark may come on one curve and go on another.
    if (from == to)
        return;
    // Two handovers, each with one side empty, let the leaving mark follow copiedOut while the
    // arriving one follows copiedIn.
    handOver(copiedChannel, from, std::nullopt, springs_.copiedOut);
    handOver(copiedChannel, std::nullopt, to, springs_.copiedIn);
}

void ClipboardHistoryRowMotion::pinChanged(const QUuid& id, bool pinned)
{
    // A pin change has no unanimated form for callers; only reduced motion or a hidden list makes
    // it jump.
    const bool reduce = reducesMotion() || !list_.isVisible();
    // Pinning takes the tilt from 0 to 1 and unpinning takes it from 1 to 0, so at rest the
    // channel reads 1 on a pinned row and 0 on any other.
    transitions_.moveTo(id, pinTiltChannel, pinned ? 0 : 1, pinned ? 1 : 0, ClipboardMotionCurve::standard(), reduce);
    // The bounce starts again from 0 on each change, pinned or unpinned, and runs linearly to 1
    // over the symbol bounce's length.
    transitions_.moveFrom(id, pinBounceChannel, 0, 1,
                          ClipboardMotionCurve::eased(QEasingCurve::Linear, ClipboardSymbolBounce::milliseconds),
                          reduce);
}

void ClipboardHistoryRowMotion::flash(const QUuid& id)
{
    // The flash starts at flashOpacity (0.1) and eases out to 0 over flashMilliseconds (700 ms).
    transitions_.moveFrom(id, flashChannel, flashOpacity, 0,
                          ClipboardMotionCurve::eased(QEasingCurve::OutQuad, flashMilliseconds),
                          reducesMotion() || !list_.isVisible());
}

bool ClipboardHistoryRowMotion::isAtRest(const QUuid& id) const
{
    // One moving channel is enough, even the flash alone, for the row not to count as at rest.
    for (const int channel : {hoverChannel, selectionChannel, copiedChannel, pinTiltChannel, pinBounceChannel, flashChannel})
        if (transitions_.isMoving(id, channel))
            return false;
    return true;
}

} // namespace kelmar

#include "moc_clipboard_history_row_motion.cpp"
