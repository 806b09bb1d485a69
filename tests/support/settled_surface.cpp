#include "support/settled_surface.h"

#include "support/wait_until.h"

#include <QAbstractAnimation>
#include <QAnimationGroup>
#include <QCoreApplication>
#include <QEvent>
#include <QRect>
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

// Where every widget of the window stands and how large it is; a hidden one counts as empty.
QList<QRect> placements(const QWidget& window)
{
    QList<QRect> placed{window.geometry()};
    for (const QWidget* widget : window.findChildren<QWidget*>())
        placed.append(widget->isVisibleTo(&window) ? widget->geometry() : QRect());
    return placed;
}

// A layout that changes its size asks its parent's layout again by a posted event, so a
// text change deep in nested layouts takes one turn of the event loop per level. Turns
// go on until a whole turn moves nothing.
bool layoutsRest(QWidget& window, int timeoutMilliseconds)
{
    QList<QRect> before = placements(window);
    for (int turn = 0; turn < 32; ++turn) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (!waitForPostedEvents(timeoutMilliseconds))
            return false;
        QList<QRect> after = placements(window);
        if (after == before)
            return true;
        before = std::move(after);
    }
    return false;
}

} // namespace

bool animationsRest(const QWidget& window)
{
    const QList<QAbstractAnimation*> animations = window.findChildren<QAbstractAnimation*>();
    return std::none_of(animations.begin(), animations.end(), [](const QAbstractAnimation* animation) {
        return animation->state() == QAbstractAnimation::Running && !isEndless(animation);
    });
}

bool waitUntilSettled(QWidget& surface, int timeoutMilliseconds)
{
    QWidget* window = surface.window();
    if (!window->isVisible())
        return false;
    // A change handled from the event loop may start an animation; its end posts the last
    // repaint and layout.
    return QTest::qWaitForWindowExposed(window, timeoutMilliseconds) && waitForPostedEvents(timeoutMilliseconds)
        && waitUntil([window] { return animationsRest(*window); }, timeoutMilliseconds)
        && waitForPostedEvents(timeoutMilliseconds) && layoutsRest(*window, timeoutMilliseconds);
}

} // namespace kelmar::testing
