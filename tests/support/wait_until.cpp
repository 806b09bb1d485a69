#include "support/wait_until.h"

#include <QElapsedTimer>
#include <QTest>

namespace kelmar::testing {

bool waitUntil(const std::function<bool()>& condition, int timeoutMilliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMilliseconds)
            return false;
        QTest::qWait(25);
    }
    return true;
}

} // namespace kelmar::testing
