#include "support/wait_until.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <memory>

namespace kelmar::testing {
namespace {

// Under the sanitizers every process runs several times slower, and a two-core machine
// running four suites at once slower still: a time-out that is only an upper bound on
// something that does happen is stretched there. A period that is the wait itself (see
// nothingHappensWithin) is not.
#if defined(KELMAR_SANITIZER_RUNTIME)
constexpr int timeOutStretch = 3;
#else
constexpr int timeOutStretch = 1;
#endif

bool pollUntil(const std::function<bool()>& condition, qint64 timeoutMilliseconds)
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

} // namespace

bool waitUntil(const std::function<bool()>& condition, int timeoutMilliseconds)
{
    return pollUntil(condition, qint64(timeoutMilliseconds) * timeOutStretch);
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
    return !pollUntil(happened, period.count());
}

} // namespace kelmar::testing
