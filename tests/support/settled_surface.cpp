#include "support/settled_surface.h"

#include "support/wait_until.h"

#include <QAbstractAnimation>
#include <QAnimationGroup>
#include <QTest>
#include <QWidget>

#include <algorithm>

namespace kelmar::testing {
namespace {

// An animation that runs until stopped, on its own or as a part of an endless group.
bool isEndless(const QAbstractAnimation* animation)
{
    for (; animation; animation = animation->group())
        if (animation->duration() < 0 || animation->loopCount() < 0)
            return true;
    return false;
}

bool animationsRest(const QWidget& window)
{
    const QList<QAbstractAnimation*> animations = window.findChildren<QAbstractAnimation*>();
    return std::none_of(animations.begin(), animations.end(), [](const QAbstractAnimation* animation) {
        return animation->state() == QAbstractAnimation::Running && !isEndless(animation);
    });
}

} // namespace

bool waitUntilSettled(QWidget& surface, int timeoutMilliseconds)
{
    QWidget* window = surface.window();
    if (!window->isVisible())
        return false;
    // A change handled from the event loop may start an animation; its end posts the last
    // repaint and layout.
    return QTest::qWaitForWindowExposed(window, timeoutMilliseconds) && waitForPostedEvents(timeoutMilliseconds)
        && waitUntil([window] { return animationsRest(*window); }, timeoutMilliseconds)
        && waitForPostedEvents(timeoutMilliseconds);
}

} // namespace kelmar::testing
