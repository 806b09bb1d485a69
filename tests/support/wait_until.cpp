#include "support/wait_until.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <memory>

namespace kelmar::testing {

bool waitUntil(const std::function<bool()>& condition, int timeoutMilliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMilliseconds)
            return false;
        QTest::qWait(25); // the polling step: the event loop runs meanwhile
    }
    return true;
}

bool waitForPostedEvents(int timeoutMilliseconds)
{
    auto handled = std::make_shared<bool>(false);
    // Posted events of one thread are handled in the order they were posted.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [handled] { *handled = true; }, Qt::QueuedConnection);
    return waitUntil([handled] { return *handled; }, timeoutMilliseconds);
}

bool nothingHappensWithin(const std::function<bool()>& happened, std::chrono::milliseconds period)
{
    return !waitUntil(happened, static_cast<int>(period.count()));
}

} // namespace kelmar::testing
