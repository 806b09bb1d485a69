#pragma once

#include "appearance/clipboard_motion_curve.h"
#include "appearance/clipboard_transitions.h"

#include <QObject>
#include <QUuid>

#include <optional>

class QWidget;

namespace kelmar {

// How the look of the history window's rows moves, read by the row delegate as it paints:
//   - hover: the accent fill and border, the quick actions and a scale of 1.005 follow
//     the pointer on a spring (response 0.28 s, damping 0.85);
//   - selection: the fill, border and glow of the selected row move on the list's
//     spring (response 0.35 s, damping 0.82);
//   - "Copied ✓": grows from 95 % as it fades in, and fades out again;
// (another list, the tray panel's, gives its own springs: Springs);
//   - pin: the pin symbol turns to -15° when pinned and bounces at each change;
//   - the new-item flash: an accent fill of opacity 0.1 fading out over 0.7 s.
// Each channel's value is 0 or 1 at rest (the flash 0, the bounce 1). With reduced motion
// everything is at its end at once, and nothing moves while the list is hidden.
class ClipboardHistoryRowMotion final : public QObject {
    Q_OBJECT

public:
    enum Channel { hoverChannel, selectionChannel, copiedChannel, pinTiltChannel, pinBounceChannel, flashChannel };

    static constexpr double hoverScale = 1.005;
    static constexpr double pinTiltDegrees = -15;
    static constexpr double copiedStartScale = 0.95;
    static constexpr double flashOpacity = 0.1;
    static constexpr int flashMilliseconds = 700;

    // The curves the channels move on; the history window's unless a list gives its own.
    struct Springs {
        ClipboardMotionCurve hover = ClipboardMotionCurve::spring(0.28, 0.85);
        ClipboardMotionCurve selection = ClipboardMotionCurve::spring(0.35, 0.82);
        ClipboardMotionCurve copiedIn = ClipboardMotionCurve::standard();
        ClipboardMotionCurve copiedOut = ClipboardMotionCurve::standard();
    };

    // Reads reduced motion from the list's surface and rests whenever the list is hidden.
    explicit ClipboardHistoryRowMotion(QWidget& list);
    ClipboardHistoryRowMotion(QWidget& list, Springs springs);

    void hoverMoved(const std::optional<QUuid>& from, const std::optional<QUuid>& to);
    // Unanimated, the selection is on its new row at once (a Ctrl+number).
    void selectionMoved(const std::optional<QUuid>& from, const std::optional<QUuid>& to, bool animated = true);
    void copiedMoved(const std::optional<QUuid>& from, const std::optional<QUuid>& to);
    void pinChanged(const QUuid& id, bool pinned);
    void flash(const QUuid& id);

    const ClipboardTransitions& transitions() const { return transitions_; }
    // Whether none of the record's own channels moves (its row shows its resting look).
    bool isAtRest(const QUuid& id) const;
    bool isMoving() const { return transitions_.isMoving(); }

Q_SIGNALS:
    void stepped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool reducesMotion() const;
    // Moves `from` out of the channel and `to` into it.
    void handOver(int channel, const std::optional<QUuid>& from, const std::optional<QUuid>& to,
                  const ClipboardMotionCurve& curve, bool animated = true);

    QWidget& list_;
    Springs springs_;
    ClipboardTransitions transitions_;
};

} // namespace kelmar
