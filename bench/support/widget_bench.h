#pragma once

// Shared by the benchmarks that open windows offscreen.
#include "history/clipboard_model.h"
#include "platform/keychain.h"
#include "platform/user_defaults.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>

#include <functional>
#include <memory>

namespace kelmar::bench {

// Serves the event loop (posted events, deferred deletions, layout and paint requests)
// until the condition holds and nothing is left to do; false when it never did.
inline bool settle(const std::function<bool()>& done)
{
    auto* dispatcher = QAbstractEventDispatcher::instance();
    for (int round = 0; round < 1000; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const bool busy = dispatcher->processEvents(QEventLoop::AllEvents);
        if (!busy && done())
            return true;
    }
    return false;
}

// A history that keeps this many items, seals with an in-memory key and plays no sound;
// closing the last window does not end the benchmark. Call after the application is made.
inline void useQuietHistory(int maximumItems)
{
    QApplication::setQuitOnLastWindowClosed(false);
    Keychain::setShared(std::make_shared<InMemoryKeychain>());
    UserDefaults::standard().setInteger(Settings::maximumItems.name, maximumItems);
    UserDefaults::standard().setBool(Settings::copySound.name, false);
}

} // namespace kelmar::bench
