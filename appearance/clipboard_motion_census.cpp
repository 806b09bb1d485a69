/*
 * Counts the motion primitives' running animations for the whole process. Each primitive reports
 * every state change, and only moves into or out of Running change the count, so reporting the
 * same state twice counts nothing. The counter is atomic, so reports from any thread are counted.
 */
#include "appearance/clipboard_motion_census.h"

#include <atomic>

namespace kelmar::ClipboardMotionCensus {
namespace {

std::atomic<int> runningAnimations{0};

} // namespace

int running()
{
    return runningAnimations.load();
}

QList<QAbstractAnimation*> runningUnder(const QObject* root)
{
    QList<QAbstractAnimation*> running;
    // A null root gives an empty list.
    if (!root)
        return running;
    // findChildren searches the whole tree below root by default, but not root itself.
    for (QAbstractAnimation* animation : root->findChildren<QAbstractAnimation*>())
        if (animation->state() == QAbstractAnimation::Running)
            running << animation;
    return running;
}

void stateChanged(QAbstractAnimation::State newState, QAbstractAnimation::State oldState)
{
    // Paused to Stopped leaves the count alone; Running to Paused lowers it.
    if (newState == QAbstractAnimation::Running && oldState != QAbstractAnimation::Running)
        ++runningAnimations;
    else if (oldState == QAbstractAnimation::Running && newState != QAbstractAnimation::Running)
        --runningAnimations;
}

} // namespace kelmar::ClipboardMotionCensus
