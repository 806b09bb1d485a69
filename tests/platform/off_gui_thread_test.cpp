#include "platform/off_gui_thread.h"

#include "support/await_task.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace kelmar {
namespace {

// Counts its living copies: a capture destroyed twice drives the count below zero, one
// never destroyed leaves it above.
struct CountedCapture final {
    static inline std::atomic<int> living{0};
    CountedCapture() { ++living; }
    CountedCapture(const CountedCapture&) { ++living; }
    CountedCapture(CountedCapture&&) noexcept { ++living; }
    CountedCapture& operator=(const CountedCapture&) = default;
    CountedCapture& operator=(CountedCapture&&) noexcept = default;
    ~CountedCapture() { --living; }
};

struct WorkOutcome final {
    QThread* workThread = nullptr;
    QThread* resumedThread = nullptr;
    QByteArray result;
};

// Awaits the helper the way the project's call sites do: work and task named first.
QCoro::Task<WorkOutcome> doubleOffGuiThread(std::shared_ptr<const QByteArray> input)
{
    auto work = [input, counted = CountedCapture()] {
        return std::make_pair(QThread::currentThread(), *input + *input);
    };
    auto running = runOffGuiThread(std::move(work));
    const auto [workThread, result] = co_await std::move(running);
    co_return WorkOutcome{workThread, QThread::currentThread(), result};
}

TEST(RunOffGuiThread, RunsOnAWorkerAndResumesOnTheCallerWithTheResult)
{
    auto input = std::make_shared<const QByteArray>(QByteArray(64 * 1024, 'k'));
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const WorkOutcome outcome = testing::awaitTask(doubleOffGuiThread(input));
        EXPECT_NE(outcome.workThread, QCoreApplication::instance()->thread());
        EXPECT_EQ(outcome.resumedThread, QCoreApplication::instance()->thread());
        EXPECT_EQ(outcome.result, *input + *input);
    }
}

TEST(RunOffGuiThread, DestroysTheWorksCapturesExactlyOnce)
{
    const int livingBefore = CountedCapture::living;
    auto input = std::make_shared<const QByteArray>("clip");
    for (int round = 0; round < 20; ++round)
        (void)testing::awaitTask(doubleOffGuiThread(input));
    // The pool lets go of its copy of the work just after reporting the result: wait for that.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(input.use_count(), 1);
    EXPECT_EQ(CountedCapture::living, livingBefore);
}

} // namespace
} // namespace kelmar
