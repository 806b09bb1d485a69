#pragma once

#include <QWidget>

#include <QElapsedTimer>

class QTimer;

namespace kelmar {

// The status dot of clipboard monitoring: green and gently breathing while monitoring
// runs, grey while it is paused. With reduced motion it does not pulse: an active dot
// keeps its glow and half opacity. It pulses only while it is visible: hidden (its
// panel closed) it costs nothing.
//
// The pulse is drawn in small steps (pulseSteps on each way), each at the moment the
// ease-in-out curve reaches it, instead of at every frame of the screen: on a 7-point
// dot a step of 3 % opacity cannot be told from a smooth change, and a dot redrawn 60
// times a second cost an open tray panel more processor time than everything else in
// it together.
class ClipboardMonitoringDot final : public QWidget {
    Q_OBJECT

public:
    // The steps of the pulse from resting to breathing (and back), and the time each way takes.
    static constexpr int pulseSteps = 16;
    static constexpr int pulseHalfCycleMilliseconds = 1400;

    explicit ClipboardMonitoringDot(bool active, QWidget* parent = nullptr);

    // The breath drawn at a time into the pulse: the ease-in-out of 1.4 s forth and back,
    // in steps; and when, from that time on, the drawn breath changes next. Both in
    // milliseconds since the pulse began.
    static qreal breathAt(qint64 milliseconds);
    static qint64 nextStepAfter(qint64 milliseconds);

    bool isActive() const { return active_; }
    void setActive(bool active);
    // The breathing state the dot shows or pulses towards.
    bool isBreathing() const { return breathing_; }
    bool isPulsing() const;
    // 0 (resting) to 1 (breathing): the glow blur goes from 2 to 5 points and the
    // opacity from 1 to 0.5 as it rises.
    qreal breath() const { return breath_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateBreathing();
    // Draws the pulse's current step and waits for the next one.
    void step();

    bool active_ = false;
    bool breathing_ = false;
    qreal breath_ = 0;
    QTimer* pulse_ = nullptr;
    QElapsedTimer pulseClock_;
};

} // namespace kelmar
