#pragma once

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <type_traits>
#include <utility>

namespace kelmar {

// Runs work on a worker thread (Qt's global pool) and resumes on the calling thread with
// its result, so long decoding or disk work never blocks the GUI thread.
//
// WORKAROUND(g++ 12): a temporary passed to a coroutine inside a co_await expression
// (a capturing lambda, or this task itself) is destroyed twice, or copied without its
// reference counts, freeing what the work captured too early. Name the work and the task
// in locals before awaiting:
//     auto work = [bytes] { return decode(bytes); };
//     auto decoding = runOffGuiThread(std::move(work));
//     auto result = co_await std::move(decoding);
template <typename Work>
QCoro::Task<std::invoke_result_t<Work&>> runOffGuiThread(Work work)
{
    using Result = std::invoke_result_t<Work&>;
    const QFuture<Result> future = QtConcurrent::run(std::move(work));
    const QFuture<void> finished(future);
    co_await qCoro(finished).waitForFinished();
    co_return future.result();
}

// The same on a pool of the caller's. A pool of one thread runs the work of every call
// in the order of the calls (one keyring item's calls, say); it must outlive the work.
template <typename Work>
QCoro::Task<std::invoke_result_t<Work&>> runOffGuiThread(QThreadPool* pool, Work work)
{
    using Result = std::invoke_result_t<Work&>;
    const QFuture<Result> future = QtConcurrent::run(pool, std::move(work));
    const QFuture<void> finished(future);
    co_await qCoro(finished).waitForFinished();
    co_return future.result();
}

} // namespace kelmar
