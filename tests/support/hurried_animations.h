#pragma once

#include <QAbstractAnimation>
#include <QBasicTimer>

namespace kelmar::testing {

// Drives every animation of the process on a clock that runs `speed` times faster than
// the wall's, ticking as often as Qt's own driver, for as long as it lives: an animation
// still starts, steps, draws and finishes as ever, only sooner. For tests that wait for
// animations to rest after each step (never reduce-motion, which skips the animated code).
class HurriedAnimations final : public QAnimationDriver {
public:
    static constexpr int speed = 25;

    HurriedAnimations();
    ~HurriedAnimations() override;

    HurriedAnimations(const HurriedAnimations&) = delete;
    HurriedAnimations& operator=(const HurriedAnimations&) = delete;

    qint64 elapsed() const override;

protected:
    void start() override;
    void stop() override;
    void timerEvent(QTimerEvent* event) override;

private:
    QBasicTimer ticks_;
};

} // namespace kelmar::testing
