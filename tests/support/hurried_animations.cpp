/*
 * Replaces Qt's animation driver while the object lives: elapsed() scales the wall clock by speed,
 * and a precise 16 ms timer calls advance() between start() and stop().
 */
#include "support/hurried_animations.h"

#include <QTimerEvent>

namespace kelmar::testing {

HurriedAnimations::HurriedAnimations()
{
    install();
}

HurriedAnimations::~HurriedAnimations()
{
    uninstall();
}

qint64 HurriedAnimations::elapsed() const
{
    // With speed 25, 100 ms of wall time reads as 2500 ms.
    return QAnimationDriver::elapsed() * speed;
}

void HurriedAnimations::start()
{
    QAnimationDriver::start();
    ticks_.start(16, Qt::PreciseTimer, this);
}

void HurriedAnimations::stop()
{
    ticks_.stop();
    QAnimationDriver::stop();
}

void HurriedAnimations::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == ticks_.timerId())
        advance();
}

} // namespace kelmar::testing
