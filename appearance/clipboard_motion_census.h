#pragma once

#include <QAbstractAnimation>
#include <QList>

namespace kelmar {

// Shows that nothing moves while nothing should: the motion primitives report here when
// they start and stop running.
namespace ClipboardMotionCensus {

// How many animations of the motion primitives run now, in the whole process.
int running();
// The Qt animations (the primitives' and any other) that run now in an object tree.
QList<QAbstractAnimation*> runningUnder(const QObject* root);
// Called by the primitives on each change of their state.
void stateChanged(QAbstractAnimation::State newState, QAbstractAnimation::State oldState);

} // namespace ClipboardMotionCensus

} // namespace kelmar
